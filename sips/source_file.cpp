/*
 * Opens a source image and runs the texts-only edits that leave its pixels alone. openSourceFile
 * checks the file once through its descriptor and sniffs its format. For a QuickTime image it also
 * pulls out the embedded JPEG and its size. copyWithEdits writes the edited bytes into an
 * OutputFile, wrapQtif puts a QuickTime wrapper back around them, and commit then publishes the
 * result, in that order.
 */
#include "sips/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sips/file_bytes.h"
#include "sips/formats.h"
#include "sips/metadata.h"
#include "sips/output_file.h"

namespace lensbrook::sips {
namespace {

namespace fs = std::filesystem;

std::string cannotRead() { return std::string("cannot read: ") + std::strerror(errno); }

}  // namespace

std::variant<SourceFile, std::string> openSourceFile(const std::string& path) {
  // Not blocking: a pipe or device named like an image must not hang the run before it is refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // errno is still the open's own here, so the message gives its reason.
  if (fd < 0) return cannotRead();
  auto file = std::make_shared<const Descriptor>(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) return cannotRead();
  // A folder, pipe or device is refused before any byte is read from it.
  if (!S_ISREG(info.st_mode)) return std::string("not a file");
  auto head = readHead(fd, kSniffBytes);
  if (!head) return cannotRead();
  // The sniffed head decides both the format and whether libvips would need a loadable module to
  // read it.
  SourceFile source{path, file, sniffFormat(*head), !readsWithoutModules(*head), std::nullopt, info.st_mtime};
  // A QuickTime source is unusable without its JPEG, so failing to map or parse the file refuses
  // it here rather than later.
  if (source.format == Format::Qtif) {
    auto whole = MappedFile::map(fd);
    source.qtif = whole ? readQtif(whole->bytes()) : std::nullopt;
    if (!source.qtif) return std::string("not a QuickTime image with JPEG data");
  }
  return source;
}

std::string targetFor(const Plan& plan, const std::string& input) {
  if (!plan.out) return input;
  std::error_code ec;
  // A --out naming a folder keeps the input's file name: input "a/b.jpg" with --out "dir" gives
  // "dir/b.jpg". Any other --out is taken as the file path itself.
  if (fs::is_directory(*plan.out, ec)) return (fs::path(*plan.out) / fs::path(input).filename()).string();
  return *plan.out;
}

std::optional<std::string> copyWithEdits(const Plan& plan, const SourceFile& source, OutputFile& output) {
  // A QuickTime image is edited as a copy of its JPEG, and every other source through the mapped
  // file. A source that is not a QuickTime image must have its format set.
  std::string jpeg = source.qtif ? source.qtif->jpeg : std::string();
  std::optional<MappedFile> whole = source.qtif ? std::nullopt : MappedFile::map(source.descriptor());
  if (!source.qtif && !whole) return cannotRead();
  std::span<char> file = source.qtif ? std::span<char>(jpeg) : whole->scratch();
  Format inside = source.qtif ? Format::Jpeg : *source.format;
  // editMetadata hands back the edited bytes as one or two parts, and each call replaces
  // everything the output holds.
  return editMetadata(file, inside, plan.metadata,
                      [&](std::string_view start, std::string_view rest) { return output.replaceContents(start, rest); });
}

std::optional<std::string> wrapQtif(OutputFile& output, int width, int height) {
  // Each side must fit in 65535 pixels, and this is checked before the JPEG is read back.
  if (width > 0xffff || height > 0xffff) return std::string("too large for a QuickTime image");
  auto jpeg = output.contents();
  if (!jpeg) return std::string("cannot read back the JPEG data");
  if (!output.replaceContents(writeQtif(*jpeg, width, height))) return std::string("cannot write the result");
  return std::nullopt;
}

std::optional<std::string> writeTextsOnly(const Plan& plan, const SourceFile& source) {
  if (!source.format) return std::string("not an image whose texts this tool can write");
  // Refusals come before OutputFile::create, so a refused run leaves no temporary file behind.
  if (auto refused = refuseEdits(*source.format, plan.metadata)) return refused;
  std::string error;
  auto output = OutputFile::create(targetFor(plan, source.path), &error);
  if (!output) return error;
  if (auto failed = copyWithEdits(plan, source, *output)) return failed;
  if (source.qtif) {
    if (auto failed = wrapQtif(*output, source.qtif->width, source.qtif->height)) return failed;
  }
  return output->commit();
}

std::optional<std::string> processTextsOnly(const Plan& plan, const std::string& input) {
  auto opened = openSourceFile(input);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  return writeTextsOnly(plan, std::get<SourceFile>(opened));
}

}  // namespace lensbrook::sips
