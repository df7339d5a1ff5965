/*
 * Renders two PNG thumbnails, of 128 and 256 pixels, from the descriptor of a written result, and
 * later stores them in the user's thumbnail cache. Each file is named by the MD5 of the target's
 * file URI and carries that URI and the source's modification time as PNG text. renderThumbnails
 * runs before the result is committed, so a failure there leaves the target untouched.
 * storeThumbnails runs after the commit and publishes each PNG through its own OutputFile.
 */
#include "sips/thumbnails.h"

#include <vips/vips.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "sips/image_ops.h"
#include "sips/output_file.h"

namespace lensbrook::sips {
namespace {

namespace fs = std::filesystem;

struct ThumbSize {
  const char* folder;
  int pixels;
};
constexpr ThumbSize kSizes[] = {{"normal", 128}, {"large", 256}};

// Only an absolute XDG_CACHE_HOME or HOME is used; a relative one counts as unset.
std::optional<fs::path> cacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "thumbnails";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".cache" / "thumbnails";
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<Thumbnail>> renderThumbnails(int imageFd, const std::string& shownPath,
                                                       std::time_t mtime, std::string* error) {
  auto folder = cacheFolder();
  if (!folder) {
    *error = "no thumbnail folder (HOME is not set)";
    return std::nullopt;
  }
  std::error_code ec;
  // The URI, and so the cache name, is built from the absolute path, so running from another
  // folder still names the same thumbnail.
  fs::path absolute = fs::absolute(shownPath, ec);
  GError* gerror = nullptr;
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, &gerror), g_free);
  if (!uri) {
    *error = gerror ? gerror->message : "cannot name the file as a URI";
    if (gerror) g_error_free(gerror);
    return std::nullopt;
  }
  std::unique_ptr<char, decltype(&g_free)> md5(
      g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1), g_free);
  std::vector<Thumbnail> thumbnails;
  for (const ThumbSize& size : kSizes) {
    VipsImage* raw = nullptr;
    SourcePtr image = sourceOf(imageFd);
    // Width and height are both the box size, and VIPS_SIZE_DOWN only shrinks: 4000x3000 becomes
    // 128x96 in "normal", while 100x80 stays 100x80.
    if (!image || vips_thumbnail_source(image.get(), &raw, size.pixels, "height", size.pixels, "size", VIPS_SIZE_DOWN,
                                        nullptr) != 0) {
      *error = "thumbnail: " + takeVipsError();
      return std::nullopt;
    }
    ImagePtr thumb(raw);
    VipsImage* srgb = nullptr;
    if (vips_colourspace(thumb.get(), &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      *error = "thumbnail: " + takeVipsError();
      return std::nullopt;
    }
    ImagePtr out(srgb);
    // libvips' PNG saver writes fields named png-comment-<index>-<key> as text chunks, and the
    // index sets their order.
    vips_image_set_string(out.get(), "png-comment-0-Thumb::URI", uri.get());
    vips_image_set_string(out.get(), "png-comment-1-Thumb::MTime", std::to_string(mtime).c_str());
    vips_image_set_string(out.get(), "png-comment-2-Software", "lensBrook sips");
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_pngsave_buffer(out.get(), &buffer, &length, nullptr) != 0) {
      *error = "thumbnail: " + takeVipsError();
      return std::nullopt;
    }
    Thumbnail thumbnail;
    thumbnail.path = (*folder / size.folder / (std::string(md5.get()) + ".png")).string();
    thumbnail.png.assign(static_cast<const char*>(buffer), length);
    // The buffer from libvips is freed right after it is copied into the thumbnail.
    g_free(buffer);
    thumbnails.push_back(std::move(thumbnail));
  }
  return thumbnails;
}

std::optional<std::string> storeThumbnails(const std::vector<Thumbnail>& thumbnails) {
  for (const Thumbnail& thumbnail : thumbnails) {
    fs::path folder = fs::path(thumbnail.path).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Both the thumbnails folder and the size folder are set to owner-only. Errors are ignored
    // here and show up at create instead.
    fs::permissions(folder.parent_path(), fs::perms::owner_all, ec);
    fs::permissions(folder, fs::perms::owner_all, ec);
    std::string error;
    // Each PNG is published on its own, so one that fails keeps those stored before it.
    auto file = OutputFile::create(thumbnail.path, &error);
    if (!file) return "thumbnail: " + error;
    if (!file->replaceContents(thumbnail.png)) return "thumbnail: cannot write " + thumbnail.path;
    // Thumbnails tell what the user's files show, so only the user may read them.
    if (auto failed = file->commit(0600)) return "thumbnail: " + *failed;
  }
  return std::nullopt;
}

}  // namespace lensbrook::sips
