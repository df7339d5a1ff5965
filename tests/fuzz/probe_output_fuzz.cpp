// The size probe's output is whatever the tool printed: any bytes, any length.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "lensBrooklet/probe_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  // The first line stands for the echoed path, so inputs reach the labelled lines after it.
  const std::string_view path = output.substr(0, std::min(output.find('\n'), output.size()));
  (void)lensbrook::probeValue(output, path, "pixelHeight: ");
  (void)lensbrook::probeValue(output, path, "pixelWidth: ");
  (void)lensbrook::integerValue(output);
  return 0;
}
