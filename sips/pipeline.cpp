#include "sips/pipeline.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "shared/path_text.h"
#include "sips/budget.h"
#include "sips/formats.h"
#include "sips/heif_boxes.h"
#include "sips/image_input.h"
#include "sips/image_ops.h"
#include "sips/metadata.h"
#include "sips/modern_formats.h"
#include "sips/output_file.h"
#include "sips/source_file.h"
#include "sips/thumbnails.h"
#include "sips/tool_driver.h"

namespace lensbrook::sips {
namespace {

Size uprightSize(VipsImage* header) {
  if (vips_image_get_orientation_swap(header)) return {header->Ysize, header->Xsize};
  return {header->Xsize, header->Ysize};
}

bool needsRandomAccess(const Plan& plan, VipsImage* header) {
  if (vips_image_get_orientation(header) > 1) return true;
  for (const auto& op : plan.operations) {
    if (op.kind == Operation::Kind::Rotate || op.kind == Operation::Kind::FlipVertical) return true;
  }
  return false;
}

// The pages a user sees in the file. JPEG 2000 and slide loaders count their resolution levels as
// pages: those are one picture.
int pageCount(VipsImage* head) {
  const char* loader = nullptr;
  if (vips_image_get_typeof(head, "vips-loader") && vips_image_get_string(head, "vips-loader", &loader) == 0) {
    std::string_view name(loader);
    if (name.starts_with("jp2kload") || name.starts_with("openslideload")) return 1;
  }
  return vips_image_get_n_pages(head);
}

// Decodes the source upright, with every page when `allPages`. A resample that comes first is done
// while decoding, so a large JPEG is shrunk on load instead of being decoded at full size.
ImageResult loadUpright(const Plan& plan, const ImageInput& input, VipsImage* head, bool allPages,
                        std::size_t* applied) {
  // Shrink-on-load takes every page of a multi-page file into account and fails on long TIFF stacks;
  // those are decoded at page 0 and resampled after.
  bool shrinking = !plan.operations.empty() && isResample(plan.operations.front()) && vips_image_get_n_pages(head) <= 1;
  bool shrunk = shrinking && shrinksOnLoad(head);
  // Pages are taken out of the strip one by one, which a sequential decoder cannot serve.
  bool whole = !shrinking && (allPages || needsRandomAccess(plan, head));
  int pages = allPages ? pageCount(head) : 1;
  if (auto error = refuseOverBudget(head, pages, whole, shrunk)) return *error;
  double pixels = double(head->Xsize) * head->Ysize * pages;
  // A decoder shrinking while it decodes reads at least an eighth of each side.
  limitProcessorTime(shrunk ? pixels / 64 : pixels);
  if (shrinking) {
    Size size = resampledSize(plan.operations.front(), uprightSize(head));
    if (auto error = refuseHuge(uprightSize(head), size)) return *error;
    *applied = 1;
    return input.thumbnail(size);
  }
  VipsAccess access = whole ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL;
  ImageResult decoded = input.decode(access, allPages);
  if (auto* error = std::get_if<std::string>(&decoded)) return *error;
  ImagePtr loaded = std::move(std::get<ImagePtr>(decoded));
  if (allPages) {
    // Decoded once, in order: taking pages out of the decoder one by one decodes some many times.
    VipsImage* image = vips_image_copy_memory(loaded.get());
    if (!image) return takeVipsError();
    loaded.reset(image);
  }
  if (vips_image_get_orientation(loaded.get()) <= 1) return loaded;
  return forEachPage(std::move(loaded), [](ImagePtr page) -> ImageResult {
    VipsImage* upright = nullptr;
    if (vips_autorot(page.get(), &upright, nullptr) != 0) return takeVipsError();
    return ImagePtr(upright);
  });
}

// Whether `path` names the source file itself.
bool sameFile(const SourceFile& source, const std::string& path) {
  struct stat open, named;
  return ::fstat(source.descriptor(), &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Whether the source's pages all reach the result. A format of one page gets the first; that
// is refused where the result would replace the source and so lose the others for good.
std::variant<bool, std::string> keepsAllPages(VipsImage* head, Format format, bool inPlace,
                                              const std::string& input) {
  int pages = pageCount(head);
  if (pages <= 1 || holdsPages(format)) return pages > 1;
  std::string count = std::to_string(pages);
  if (inPlace) {
    return "it has " + count + " pages and " + formatName(format) +
           " files hold one; write it elsewhere with --out to keep its first page";
  }
  std::fprintf(stderr, "Note: %s: %s files hold one page; wrote the first of %s\n", printableText(input).c_str(),
               formatName(format), count.c_str());
  return false;
}

// The format whose encoder writes the temporary file: a QuickTime image is a JPEG until wrapped.
Format encoderFormat(Format format) { return format == Format::Qtif ? Format::Jpeg : format; }

// Encodes the result into `output` and sets `*written` to its size.
std::optional<std::string> writePixels(const Plan& plan, const SourceFile& source, const ImageInput& input,
                                       Format format, OutputFile& output, Size* written) {
  ImageResult header = input.header();
  if (auto* error = std::get_if<std::string>(&header)) return *error;
  VipsImage* head = std::get<ImagePtr>(header).get();
  auto allPages = keepsAllPages(head, format, sameFile(source, output.finalPath()), source.path);
  if (auto* error = std::get_if<std::string>(&allPages)) return *error;
  std::size_t applied = 0;
  ImageResult loaded = loadUpright(plan, input, head, std::get<bool>(allPages), &applied);
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  ImagePtr image = std::move(std::get<ImagePtr>(loaded));
  for (std::size_t i = applied; i < plan.operations.size(); ++i) {
    ImageResult next = applyOperation(std::move(image), plan.operations[i], keepsAlpha(format));
    if (auto* error = std::get_if<std::string>(&next)) return *error;
    image = std::move(std::get<ImagePtr>(next));
  }
  std::optional<Metadata> metadata;
  if (holdsMetadata(format)) {
    std::optional<MappedFile> original = source.qtif ? std::nullopt : MappedFile::map(source.descriptor());
    metadata = readMetadataFromMemory(source.qtif ? std::string_view(source.qtif->jpeg)
                                      : original  ? original->bytes()
                                                  : std::string_view());
    if (metadata->exif.empty() && metadata->xmp.empty()) metadata = metadataOf(image.get());
    applyEdits(*metadata, plan.metadata);
  }
  ImageResult ready = prepareForFormat(std::move(image), format);
  if (auto* error = std::get_if<std::string>(&ready)) return *error;
  image = std::move(std::get<ImagePtr>(ready));
  *written = {image->Xsize, image->Ysize};
  if (metadata) markRedrawn(*metadata, image->Xsize, image->Ysize);
  if (metadata && saverWritesMetadata(format)) {
    if (auto error = attachMetadata(image.get(), *metadata)) return error;
  }
  // The newer encoders spend far more time than decoding did: the budget grows by their share.
  if (double rate = encodingSecondsPerMegapixel(format)) {
    limitProcessorTime(0, rate * image->Xsize * image->Ysize / 1e6);
  }
  if (auto error = saveImage(image.get(), encoderFormat(format), plan.quality, output.descriptor())) return error;
  if (!metadata || saverWritesMetadata(format) || (metadata->exif.empty() && metadata->xmp.empty())) {
    return std::nullopt;
  }
  auto encoded = output.contents();
  if (!encoded) return std::string("cannot read back the result");
  if (auto failed = writeMetadata(*encoded, encoderFormat(format), *metadata)) return failed;
  if (!output.replaceContents(*encoded)) return std::string("cannot write the metadata");
  return std::nullopt;
}

// Whether a texts-only edit keeps the image data: HEIF files too where their layout lets the
// metadata items be replaced; the others are encoded anew.
bool editsInPlace(const SourceFile& source) {
  if (!source.format || editsTextsInPlace(*source.format)) return true;
  std::optional<MappedFile> whole = MappedFile::map(source.descriptor());
  return whole && replaceHeifMetadata(whole->bytes(), "", "");
}

void printProbe(const Plan& plan, const std::string& input, Size size) {
  std::printf("%s\n", input.c_str());
  for (Query query : plan.queries) {
    if (query == Query::PixelHeight) std::printf("  pixelHeight: %d\n", size.height);
    if (query == Query::PixelWidth) std::printf("  pixelWidth: %d\n", size.width);
  }
  std::fflush(stdout);
}

}  // namespace

std::optional<std::string> processFile(const Plan& plan, const std::string& input) {
  auto opened = openSourceFile(input);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  const SourceFile& source = std::get<SourceFile>(opened);
  std::optional<Format> format = plan.format ? plan.format : source.format;
  ImageInput pixels(source, format);
  if (!plan.queries.empty()) {
    ImageResult header = pixels.header();
    if (auto* error = std::get_if<std::string>(&header)) return *error;
    printProbe(plan, input, uprightSize(std::get<ImagePtr>(header).get()));
  }
  if (!plan.writes()) return std::nullopt;
  // Only a run that keeps the pixels asks whether its texts can be edited in place: for a HEIF
  // file the answer costs a trial rewrite.
  bool textsInPlace = !plan.needsPixels() && editsInPlace(source);
  if (textsInPlace && !plan.addIcon) return writeTextsOnly(plan, source);

  if (!format) {
    ImageResult header = pixels.header();
    if (auto* error = std::get_if<std::string>(&header)) return *error;
    return std::string("cannot write this kind of image; choose an output format");
  }
  if (auto refused = refuseEdits(*format, plan.metadata)) return refused;
  std::string target = targetFor(plan, input);
  std::string error;
  auto output = OutputFile::create(target, &error);
  if (!output) return error;
  Size written = source.qtif ? Size{source.qtif->width, source.qtif->height} : Size{};
  auto failed = textsInPlace ? copyWithEdits(plan, source, *output)
                            : writePixels(plan, source, pixels, *format, *output, &written);
  if (failed) return failed;
  std::optional<std::vector<Thumbnail>> thumbnails;
  if (plan.addIcon) {
    thumbnails = renderThumbnails(output->descriptor(), target, source.mtime, &error);
    if (!thumbnails) return error;
  }
  if (*format == Format::Qtif) {
    if (auto wrapped = wrapQtif(*output, written.width, written.height)) return wrapped;
  }
  if (auto committed = output->commit()) return committed;
  if (thumbnails) return storeThumbnails(*thumbnails);
  return std::nullopt;
}

}  // namespace lensbrook::sips
