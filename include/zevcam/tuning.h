// Tuning-parameter resolution: step tables built from lists of configuration sections, the
// choice of a step for a current value, step-overridden parameter reads, and the parsers of
// list-valued tuning strings. Every function here is in the global namespace; `tag` is the
// caller's Android log tag, used by the functions that log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zevcam/detail/export.h>
#include <zevcfg/configuration.h>

// A step (a list position or an ISO threshold) mapped to the configuration section that holds
// the parameters of that step. Keys are unique and ordered; building never replaces an entry.
using StepTable = std::map<int32_t, std::string>;

// Returns the smallest key of `table` not below `value` (`flag` false) or the largest key not
// above it (`flag` true); 0 when the table is empty or no key qualifies. Never logs.
ZEVCAM_EXPORT int32_t decision(const char* tag, StepTable& table, bool flag, int32_t value);

// Reads `section`.`name` with `defaultValue`, then lets `table[step]`.`name` override it with the
// base value as its default. Returns `defaultValue` for an empty `provider`, the base value when
// `step` is not a key of `table`. A key longer than 63 characters counts as absent (it is never
// cut short). `section` and `name` must not be null.
ZEVCAM_EXPORT int32_t decidedInt32(
    const char* tag, std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> provider,
    StepTable& table, int32_t step, const char* section, const char* name, int32_t defaultValue);

// As decidedInt32, for a float parameter.
ZEVCAM_EXPORT float decidedFloat32(
    const char* tag, std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> provider,
    StepTable& table, int32_t step, const char* section, const char* name, float defaultValue);

// As decidedInt32, for a text parameter; returns a new copy of `defaultValue` for an empty
// `provider`. `defaultValue` is never modified.
ZEVCAM_EXPORT std::string decidedStr(
    const char* tag, std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> provider,
    StepTable& table, int32_t step, const char* section, const char* name,
    const std::string& defaultValue);

// Adds every item of the comma-separated `list` to `table` under its position in the list
// (from 0); a position already in the table keeps its entry. `provider` is not consulted.
ZEVCAM_EXPORT void parseIndexArray(
    const char* tag, std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> provider,
    const std::string& list, StepTable& table);

// Adds every item of `list` to `table` under the threshold configured as "<item>.step_iso";
// items declaring none (-1), and every item when `provider` is empty, are logged and left out.
// A threshold already in the table keeps its entry.
ZEVCAM_EXPORT void parseISOArray(
    const char* tag, std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> provider,
    const std::string& list, StepTable& table);

// Appends to `values` each item's multiple ("<m>" or "<m>*<count>") `count` times, and each
// item's count to `repeats` when it is not null; an unreadable item counts as 1.0 once. A '@' or
// '#' prefix sets `marked` to the item's position (doubled: position + 1).
ZEVCAM_EXPORT void parseETMArray(const char* tag, const std::string& list, int32_t& marked,
                                 std::vector<float>& values, std::vector<int32_t>* repeats);

// Appends to `levels` each item of `list`: a single integer, or every integer of a range "a..b"
// in the direction from a to b, both ends included. Unreadable items are logged and skipped.
ZEVCAM_EXPORT void parseLevelArray(const char* tag, const std::string& list,
                                   std::vector<int32_t>& levels);

// True when the whole of `text` is an optional sign, digits, an optional point and digits (every
// part optional, so "" and "-" qualify). Safe for texts of any length on small thread stacks.
ZEVCAM_EXPORT bool isDecimal(const std::string& text);
