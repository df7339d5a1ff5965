// The one entry point of the image tool's two engine libraries: the texts library (exiv2 alone)
// for runs that only set or remove texts, the engine library (libvips and exiv2) for every other
// run the header reader cannot answer alone. The tool loads one of them, only then.
#pragma once

// Runs the whole tool on `argv` as its main would and returns the exit status.
extern "C" int lensbrook_sips_engine_main(int argc, char** argv);

// The engine library only: readies in advance, for a process that forks a child per run, what
// every run would otherwise start on its own (libvips, its operations' classes, the XMP parser),
// without starting a thread. Reads the environment as a run's start would. False when libvips
// cannot start.
extern "C" bool lensbrook_sips_engine_prepare(const char* argv0);

namespace lensbrook::sips {

inline constexpr const char* kEngineLibrary = "libsips_engine.so";
inline constexpr const char* kTextsLibrary = "libsips_texts.so";
inline constexpr const char* kEngineEntry = "lensbrook_sips_engine_main";
inline constexpr const char* kEnginePrepare = "lensbrook_sips_engine_prepare";

}  // namespace lensbrook::sips
