#include "sips/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "sips/formats.h"
#include "sips/image_ops.h"
#include "sips/metadata.h"
#include "sips/modern_formats.h"
#include "sips/output_file.h"
#include "sips/source_file.h"
#include "sips/thumbnails.h"

namespace lensbrook::sips {
namespace {

namespace fs = std::filesystem;

std::string g_moduleFolder;

// Loads libvips' optional modules (ImageMagick, HEIF, PDF, ...) whose file name contains `name`,
// the first time a file needs them; most runs never pay for any.
void loadModules(const std::string& name = "") {
  static std::vector<std::string> loaded;
  if (g_moduleFolder.empty() || std::find(loaded.begin(), loaded.end(), name) != loaded.end()) return;
  loaded.push_back(name);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_moduleFolder, ec)) {
    if (entry.path().extension() != ".so" || entry.path().filename().string().find(name) == std::string::npos) {
      continue;
    }
    if (GModule* module = g_module_open(entry.path().c_str(), G_MODULE_BIND_LAZY)) {
      g_module_make_resident(module);
    }
  }
}

// Loads the modules libvips needs for `source` and for writing `format`; a source of a kind the
// tool does not know may need any of them.
void loadModulesFor(const SourceFile& source, std::optional<Format> format) {
  if (source.needsModules) {
    const char* module = source.format ? moduleFor(*source.format) : nullptr;
    loadModules(module ? module : "");
  }
  if (const char* module = format ? moduleFor(*format) : nullptr) loadModules(module);
}

ImageResult loadHeader(const SourceFile& source) {
  VipsImage* image = source.qtif ? vips_image_new_from_buffer(source.qtif->jpeg.data(), source.qtif->jpeg.size(), "", nullptr)
                                 : vips_image_new_from_file(source.path.c_str(), nullptr);
  if (!image) return "not a readable image (" + takeVipsError() + ")";
  return ImagePtr(image);
}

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

// libvips decodes a GIF into a frame buffer as large as its canvas, and a frame placed far outside
// the screen the file declares stretches the canvas: fifty bytes can ask for gigabytes, and an
// allocation that fails ends the process. No real GIF comes near this many pixels.
constexpr double kMaxGifCanvasPixels = 128.0 * 1024 * 1024;

// The loader is asked rather than the file's first bytes: libvips takes files for GIFs that the
// tool's own sniffing does not.
std::optional<std::string> refuseHugeCanvas(VipsImage* header) {
  const char* loader = nullptr;
  bool gif = vips_image_get_typeof(header, "vips-loader") && vips_image_get_string(header, "vips-loader", &loader) == 0 &&
             std::string_view(loader).starts_with("gifload");
  if (!gif || double(header->Xsize) * header->Ysize <= kMaxGifCanvasPixels) return std::nullopt;
  return "the GIF's canvas is too large to decode (" + std::to_string(header->Xsize) + " x " +
         std::to_string(header->Ysize) + " pixels)";
}

// Decodes the source upright, with every page when `allPages`. A resample that comes first is done
// while decoding, so a large JPEG is shrunk on load instead of being decoded at full size.
ImageResult loadUpright(const Plan& plan, const SourceFile& source, VipsImage* head, bool allPages,
                        std::size_t* applied) {
  if (auto error = refuseHugeCanvas(head)) return *error;
  VipsImage* image = nullptr;
  int failed = 0;
  // Shrink-on-load takes every page of a multi-page file into account and fails on long TIFF stacks;
  // those are decoded at page 0 and resampled after.
  if (!plan.operations.empty() && isResample(plan.operations.front()) && vips_image_get_n_pages(head) <= 1) {
    Size size = resampledSize(plan.operations.front(), uprightSize(head));
    if (auto error = refuseHuge(uprightSize(head), size)) return *error;
    *applied = 1;
    failed = source.qtif ? vips_thumbnail_buffer(const_cast<char*>(source.qtif->jpeg.data()), source.qtif->jpeg.size(), &image,
                                                 size.width, "height", size.height, "size", VIPS_SIZE_FORCE,
                                                 "fail_on", VIPS_FAIL_ON_WARNING, nullptr)
                         : vips_thumbnail(source.path.c_str(), &image, size.width, "height", size.height, "size",
                                          VIPS_SIZE_FORCE, "fail_on", VIPS_FAIL_ON_WARNING, nullptr);
    if (failed) return takeVipsError();
    return ImagePtr(image);
  }
  // Pages are taken out of the strip one by one, which a sequential decoder cannot serve.
  VipsAccess access = allPages || needsRandomAccess(plan, head) ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL;
  image = source.qtif ? vips_image_new_from_buffer(source.qtif->jpeg.data(), source.qtif->jpeg.size(), "", "access", access,
                                                   "fail_on", VIPS_FAIL_ON_WARNING, nullptr)
        : allPages    ? vips_image_new_from_file(source.path.c_str(), "access", access, "fail_on", VIPS_FAIL_ON_WARNING,
                                                 "n", -1, nullptr)
                      : vips_image_new_from_file(source.path.c_str(), "access", access, "fail_on",
                                                 VIPS_FAIL_ON_WARNING, nullptr);
  if (!image) return takeVipsError();
  ImagePtr loaded(image);
  if (allPages) {
    // Decoded once, in order: taking pages out of the decoder one by one decodes some many times.
    image = vips_image_copy_memory(loaded.get());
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

// Whether the source's pages all reach the result. A format of one page gets the first; that
// is refused where the result would replace the source and so lose the others for good.
std::variant<bool, std::string> keepsAllPages(VipsImage* head, Format format, bool inPlace,
                                              const std::string& input) {
  int pages = vips_image_get_n_pages(head);
  if (pages <= 1 || holdsPages(format)) return pages > 1;
  std::string count = std::to_string(pages);
  if (inPlace) {
    return "it has " + count + " pages and " + formatName(format) +
           " files hold one; write it elsewhere with --out to keep its first page";
  }
  std::fprintf(stderr, "Note: %s: %s files hold one page; wrote the first of %s\n", input.c_str(),
               formatName(format), count.c_str());
  return false;
}

// The format whose encoder writes the temporary file: a QuickTime image is a JPEG until wrapped.
Format encoderFormat(Format format) { return format == Format::Qtif ? Format::Jpeg : format; }

// Encodes the result into `temp` and sets `*written` to its size.
std::optional<std::string> writePixels(const Plan& plan, const SourceFile& source, Format format, bool inPlace,
                                       const std::string& temp, Size* written) {
  ImageResult header = loadHeader(source);
  if (auto* error = std::get_if<std::string>(&header)) return *error;
  VipsImage* head = std::get<ImagePtr>(header).get();
  auto allPages = keepsAllPages(head, format, inPlace, source.path);
  if (auto* error = std::get_if<std::string>(&allPages)) return *error;
  std::size_t applied = 0;
  ImageResult loaded = loadUpright(plan, source, head, std::get<bool>(allPages), &applied);
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  ImagePtr image = std::move(std::get<ImagePtr>(loaded));
  for (std::size_t i = applied; i < plan.operations.size(); ++i) {
    ImageResult next = applyOperation(std::move(image), plan.operations[i], keepsAlpha(format));
    if (auto* error = std::get_if<std::string>(&next)) return *error;
    image = std::move(std::get<ImagePtr>(next));
  }
  std::optional<Metadata> metadata;
  if (holdsMetadata(format)) {
    metadata = source.qtif ? readMetadataFromMemory(source.qtif->jpeg) : readMetadata(source.path);
    if (metadata->exif.empty() && metadata->xmp.empty()) metadata = metadataOf(image.get());
    markRedrawn(*metadata, image->Xsize, image->Ysize);
    applyEdits(*metadata, plan.metadata);
  }
  ImageResult ready = prepareForFormat(std::move(image), format);
  if (auto* error = std::get_if<std::string>(&ready)) return *error;
  image = std::move(std::get<ImagePtr>(ready));
  *written = {image->Xsize, image->Ysize};
  if (metadata && saverWritesMetadata(format)) {
    if (auto error = attachMetadata(image.get(), *metadata)) return error;
  }
  if (auto error = saveImage(image.get(), encoderFormat(format), plan.quality, temp)) return error;
  if (!metadata || saverWritesMetadata(format)) return std::nullopt;
  return writeMetadata(temp, encoderFormat(format), *metadata);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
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

void setModuleFolder(std::string folder) { g_moduleFolder = std::move(folder); }

std::optional<std::string> processFile(const Plan& plan, const std::string& input) {
  auto opened = openSourceFile(input);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  const SourceFile& source = std::get<SourceFile>(opened);
  std::optional<Format> format = plan.format ? plan.format : source.format;
  loadModulesFor(source, format);
  if (!plan.queries.empty()) {
    ImageResult header = loadHeader(source);
    if (auto* error = std::get_if<std::string>(&header)) return *error;
    printProbe(plan, input, uprightSize(std::get<ImagePtr>(header).get()));
  }
  if (!plan.writes()) return std::nullopt;
  bool textsInPlace = !source.format || editsTextsInPlace(*source.format);
  if (!plan.needsPixels() && !plan.addIcon && textsInPlace) return writeTextsOnly(plan, source);

  if (!format) return std::string("cannot write this kind of image; choose an output format");
  if (auto refused = refuseEdits(*format, plan.metadata)) return refused;
  std::string target = targetFor(plan, input);
  std::string error;
  auto output = OutputFile::create(target, &error);
  if (!output) return error;
  const std::string& temp = output->tempPath();
  Size written = source.qtif ? Size{source.qtif->width, source.qtif->height} : Size{};
  auto failed = plan.needsPixels() || !textsInPlace
                    ? writePixels(plan, source, *format, sameFile(input, output->finalPath()), temp, &written)
                    : copyWithEdits(plan, source, temp);
  if (failed) return failed;
  std::optional<std::vector<Thumbnail>> thumbnails;
  if (plan.addIcon) {
    thumbnails = renderThumbnails(temp, target, source.mtime, &error);
    if (!thumbnails) return error;
  }
  if (*format == Format::Qtif) {
    if (auto wrapped = wrapQtif(temp, written.width, written.height)) return wrapped;
  }
  if (auto committed = output->commit()) return committed;
  if (thumbnails) return storeThumbnails(*thumbnails);
  return std::nullopt;
}

}  // namespace lensbrook::sips
