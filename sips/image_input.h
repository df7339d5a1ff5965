// How libvips reads a source file: through a source on its open descriptor, the JPEG inside a
// QuickTime image from memory, and the formats only ImageMagick reads with ImageMagick's reader
// for that format named here, on the descriptor. No part of the user's path is ever parsed as
// loader options, and no loader is told where the file lives, so none can follow a reference
// (an SVG's images and includes) to a sibling, absolute or network resource.
#pragma once

#include <optional>
#include <string>

#include "sips/image_ops.h"
#include "sips/source_file.h"

namespace lensbrook::sips {

// Where libvips keeps its loadable modules; they are loaded only for files that need them.
void setModuleFolder(std::string folder);

class ImageInput {
 public:
  // Loads the modules that decoding `source` and encoding `format` need. `source` must outlive
  // the input and every image it decodes.
  ImageInput(const SourceFile& source, std::optional<Format> format);

  // The image with its header read and no pixel decoded; "not an image this tool can read" when
  // no loader takes it.
  ImageResult header() const;
  // The pixels, every page of a multi-page file when `allPages`; decoder warnings are errors.
  ImageResult decode(VipsAccess access, bool allPages) const;
  // Exactly `size`, shrunk while decoding where the format allows.
  ImageResult thumbnail(Size size) const;

 private:
  const SourceFile& source_;
  std::string magick_;  // "CODER:descriptor path" for ImageMagick, else empty
};

}  // namespace lensbrook::sips
