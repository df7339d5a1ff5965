// Prints the mean SSIM of two images' luminance (Gaussian window of sigma 1.5, the usual constants):
// 1 for identical pictures, lower as an encoder gives away detail. ImageMagick 6 here has no SSIM.
#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

static VipsObject *scope;

// Every image made below is freed with `scope`; a failure ends the program with libvips' reason.
// `*image` is read only once the call that makes it has returned `failed`.
static VipsImage *kept(int failed, VipsImage **image) {
  if (failed || !*image) {
    fprintf(stderr, "ssim: %s\n", vips_error_buffer());
    exit(1);
  }
  vips_object_local(scope, *image);
  return *image;
}

static VipsImage *luminance(const char *path) {
  VipsImage *in = vips_image_new_from_file(path, NULL), *grey, *band, *out;
  kept(0, &in);
  kept(vips_colourspace(in, &grey, VIPS_INTERPRETATION_B_W, NULL), &grey);
  kept(vips_extract_band(grey, &band, 0, NULL), &band);
  return kept(vips_cast(band, &out, VIPS_FORMAT_FLOAT, NULL), &out);
}

static VipsImage *window(VipsImage *in) {
  VipsImage *out;
  return kept(vips_gaussblur(in, &out, 1.5, "precision", VIPS_PRECISION_FLOAT, NULL), &out);
}

static VipsImage *mul(VipsImage *a, VipsImage *b) {
  VipsImage *out;
  return kept(vips_multiply(a, b, &out, NULL), &out);
}

static VipsImage *add(VipsImage *a, VipsImage *b) {
  VipsImage *out;
  return kept(vips_add(a, b, &out, NULL), &out);
}

static VipsImage *sub(VipsImage *a, VipsImage *b) {
  VipsImage *out;
  return kept(vips_subtract(a, b, &out, NULL), &out);
}

static VipsImage *scaled(VipsImage *in, double factor, double offset) {
  VipsImage *out;
  return kept(vips_linear1(in, &out, factor, offset, NULL), &out);
}

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0]) || argc != 3) {
    fprintf(stderr, "usage: ssim A B\n");
    return 2;
  }
  scope = VIPS_OBJECT(vips_image_new());
  const double c1 = 6.5025, c2 = 58.5225;  // (0.01 * 255)^2, (0.03 * 255)^2
  VipsImage *a = luminance(argv[1]), *b = luminance(argv[2]);
  if (a->Xsize != b->Xsize || a->Ysize != b->Ysize) {
    fprintf(stderr, "ssim: the images differ in size\n");
    return 1;
  }
  VipsImage *muA = window(a), *muB = window(b);
  VipsImage *muAB = mul(muA, muB), *muSquares = add(mul(muA, muA), mul(muB, muB));
  VipsImage *covariance = sub(window(mul(a, b)), muAB);
  VipsImage *variances = sub(add(window(mul(a, a)), window(mul(b, b))), muSquares);
  VipsImage *top = mul(scaled(muAB, 2, c1), scaled(covariance, 2, c2));
  VipsImage *bottom = mul(scaled(muSquares, 1, c1), scaled(variances, 1, c2));
  VipsImage *map;
  kept(vips_divide(top, bottom, &map, NULL), &map);
  double ssim = 0;
  if (vips_avg(map, &ssim, NULL)) {
    fprintf(stderr, "ssim: %s\n", vips_error_buffer());
    return 1;
  }
  printf("%.5f\n", ssim);
  g_object_unref(scope);
  return 0;
}
