#include "sips/image_input.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "sips/formats.h"

namespace lensbrook::sips {
namespace {

namespace fs = std::filesystem;

std::string g_moduleFolder;

// The module that reads and writes the formats libvips has no code of its own for.
constexpr std::string_view kMagickModule = "magick";

bool needsMagick(std::optional<Format> format) {
  return format == Format::Bmp || format == Format::Psd || format == Format::Pict;
}

// Loads libvips' optional modules the first time a file needs them, most runs never pay for any:
// ImageMagick alone, or every other one (HEIF, JPEG XL, PDF, ...). ImageMagick gets only the
// formats the tool sniffed for it, as it reads many that can refer to other files.
void loadModules(bool magick) {
  static bool loaded[2] = {false, false};
  if (g_moduleFolder.empty() || loaded[magick]) return;
  loaded[magick] = true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_moduleFolder, ec)) {
    bool isMagick = entry.path().filename().string().find(kMagickModule) != std::string::npos;
    if (entry.path().extension() != ".so" || isMagick != magick) continue;
    if (GModule* module = g_module_open(entry.path().c_str(), G_MODULE_BIND_LAZY)) {
      g_module_make_resident(module);
    }
  }
}

std::string notReadable() { return "not an image this tool can read"; }

}  // namespace

void setModuleFolder(std::string folder) { g_moduleFolder = std::move(folder); }

ImageInput::ImageInput(const SourceFile& source, std::optional<Format> format) : source_(source) {
  bool magick = needsMagick(source.format);
  if (source.needsModules) loadModules(magick);
  if (needsMagick(format)) loadModules(true);
  if (!needsMagick(format) && format && moduleFor(*format)) loadModules(false);  // the HEIF and JPEG XL savers
  // The coder is named: ImageMagick would otherwise guess one from the bytes, and some read
  // other files.
  if (magick) magick_ = std::string(formatName(*source.format)) + ":" + descriptorPath(source.descriptor());
}

ImageResult ImageInput::header() const { return decode(VIPS_ACCESS_SEQUENTIAL, false); }

ImageResult ImageInput::decode(VipsAccess access, bool allPages) const {
  VipsImage* image = nullptr;
  int failed = 0;
  if (source_.qtif) {
    failed = vips_jpegload_buffer(const_cast<char*>(source_.qtif->jpeg.data()), source_.qtif->jpeg.size(), &image,
                                  "access", access, "fail_on", VIPS_FAIL_ON_WARNING, nullptr);
  } else if (!magick_.empty()) {
    failed = vips_magickload(magick_.c_str(), &image, "access", access, "fail_on", VIPS_FAIL_ON_WARNING, "n",
                             allPages ? -1 : 1, nullptr);
  } else {
    SourcePtr source = sourceOf(source_.descriptor());
    if (source && !vips_foreign_find_load_source(source.get())) {
      vips_error_clear();
      return notReadable();
    }
    // Only multi-page loaders know the page count option.
    image = !source   ? nullptr
            : allPages ? vips_image_new_from_source(source.get(), "", "access", access, "fail_on",
                                                    VIPS_FAIL_ON_WARNING, "n", -1, nullptr)
                       : vips_image_new_from_source(source.get(), "", "access", access, "fail_on",
                                                    VIPS_FAIL_ON_WARNING, nullptr);
    failed = !image;
  }
  if (failed) return takeVipsError();
  return ImagePtr(image);
}

ImageResult ImageInput::thumbnail(Size size) const {
  VipsImage* image = nullptr;
  if (!magick_.empty()) {
    // ImageMagick's formats cannot shrink while decoding.
    ImageResult decoded = decode(VIPS_ACCESS_SEQUENTIAL, false);
    if (auto* error = std::get_if<std::string>(&decoded)) return *error;
    if (vips_autorot(std::get<ImagePtr>(decoded).get(), &image, nullptr) != 0) return takeVipsError();
    return resizeTo(ImagePtr(image), size);
  }
  int failed = 0;
  if (source_.qtif) {
    failed = vips_thumbnail_buffer(const_cast<char*>(source_.qtif->jpeg.data()), source_.qtif->jpeg.size(), &image,
                                   size.width, "height", size.height, "size", VIPS_SIZE_FORCE, "fail_on",
                                   VIPS_FAIL_ON_WARNING, nullptr);
  } else {
    SourcePtr source = sourceOf(source_.descriptor());
    // The source variant hands the loader only its option string, not `fail_on`.
    failed = !source || vips_thumbnail_source(source.get(), &image, size.width, "height", size.height, "size",
                                              VIPS_SIZE_FORCE, "fail_on", VIPS_FAIL_ON_WARNING, "option_string",
                                              "fail_on=warning", nullptr) != 0;
  }
  if (failed) return takeVipsError();
  return ImagePtr(image);
}

}  // namespace lensbrook::sips
