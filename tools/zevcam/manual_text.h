// What the man pages say beyond the command tree (which gives every command's words, summary and
// options): the examples, the sections of zevcam(1) about every command, and each top-level
// command's guide. Adding a command: its examples go into kExamples in manual_text.cpp.
#pragma once

#include <functional>
#include <string>

#include "tools/cli/manual.h"

namespace zevcam::tool {

// The man pages' text for version `version`; `description` gives a command's text after its
// summary (what its setup put into its help beyond the options).
cli::ManualText manualText(const std::string& version,
                           std::function<std::string(const CLI::App& command)> description);

}  // namespace zevcam::tool
