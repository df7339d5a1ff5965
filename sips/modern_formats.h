// The encoders of WebP, AVIF, HEIC and JPEG XL. Unlike the older formats', the WebP and HEIF
// savers write the EXIF, XMP and ICC profile themselves, from the image's own fields.
#pragma once

#include <vips/vips.h>

#include <optional>
#include <string>

#include "sips/arguments.h"
#include "sips/metadata.h"

namespace lensbrook::sips {

// Whether the saver of `format` writes the metadata that attachMetadata gives the image.
bool saverWritesMetadata(Format format);

// Processor seconds that encoding one megapixel as `format` may take, at least two and a half times
// what it took on a loaded machine (12 MP, default quality: AVIF 18.6 s at libaom's speed 5, 5 s at
// the speed 6 it runs at now; HEIC 13.7 s; JPEG XL 2.9 s); 0 where encoding costs no more than decoding.
double encodingSecondsPerMegapixel(Format format);

// Encodes `image` as `format` (one of the four) at the 1..100 `quality` into `target`; 100 is
// lossless where the encoder is. Returns 0, or -1 with libvips' error set.
int saveModern(VipsImage* image, Format format, int quality, VipsTarget* target);

// The EXIF and XMP libvips read with `image`, for sources whose metadata exiv2 does not read.
Metadata metadataOf(VipsImage* image);

// Gives `image` `metadata` as the fields its saver writes out. Error sentence or nullopt.
std::optional<std::string> attachMetadata(VipsImage* image, const Metadata& metadata);

}  // namespace lensbrook::sips
