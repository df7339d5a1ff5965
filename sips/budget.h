// What one file may cost: pixels decoded, memory, processor time. A decompression bomb (a few
// bytes claiming gigapixels) ends with one error line before decoding where its header tells,
// and by the processor-time limit where it does not; real photos, shrunk while decoding, stay
// far inside.
#pragma once

#include <vips/vips.h>

#include <optional>
#include <string>

namespace lensbrook::sips {

// Pixels decoded at full size, all pages together (a 48 MP photo is a twentieth of it).
inline constexpr double kMaxDecodedPixels = 1024.0 * 1024 * 1024;
// Memory for an image decoded whole: one that is read at random, every page of a multi-page file,
// and the formats whose decoders hold the whole picture (GIF, SVG, JPEG 2000, interlaced PNG,
// progressive JPEG, ...).
inline constexpr double kMaxImageBytes = 1024.0 * 1024 * 1024;
// Processor time: a fixed allowance, and this much more per hundred megapixels decoded.
inline constexpr double kBaseSeconds = 10;
inline constexpr double kSecondsPer100Megapixels = 5;

// Why decoding the image of `header` (`pages` pages of it) would exceed the budget, or nullopt.
// `whole` says it is held in memory at once; `shrunk` that the decoder shrinks it while decoding,
// so that only the result's pixels count.
std::optional<std::string> refuseOverBudget(VipsImage* header, int pages, bool whole, bool shrunk);

// Whether the loader of `header` can shrink while decoding (JPEG, WebP, SVG, PDF), and so
// decodes only a fraction of the pixels.
bool shrinksOnLoad(VipsImage* header);

// Address space for the whole process: the image held whole, the libraries and the threads' arenas.
// An allocation past it fails, so a decoder that needs far more than its header said (one strip
// for a whole TIFF) stops there instead of taking the machine's memory.
inline constexpr double kMaxAddressSpace = 2.5 * 1024 * 1024 * 1024;

// Applies kMaxAddressSpace to this process (not under AddressSanitizer, which reserves terabytes).
void limitMemory();

// Ends the process with one error line (tool_driver's handler) once this file has used the
// processor time its `pixels` allow.
void limitProcessorTime(double pixels);

}  // namespace lensbrook::sips
