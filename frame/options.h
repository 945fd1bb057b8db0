// The common command-line options of every application on the frame: the parsed
// record, the shared parser, the usage text and the usage-error report; and the
// settings the environment gives, read here and nowhere else.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "frame/theme.h"

// How the toolkit repairs exposed areas of the window.
enum class RenderMode { immediate = 0, dirty = 1, retained = 2 };

// The one reading of a render-mode word: "immediate", "dirty", "retained", and
// "prerender" (retained). False for any other word, mode left alone.
bool render_mode_from_word(const std::string& word, RenderMode& mode);

// What the toolkit takes from the options and the environment at start-up.
struct ToolkitSettings {
    RenderMode render_mode = RenderMode::retained;  // --render-mode/--prerender, else ORVEL_RENDER_MODE
    bool rounded_allowed = true;  // false when ORVEL_ROUNDED is exactly "0" or "off"
    bool caching = true;          // false when ORVEL_NO_CACHE is exactly "1" or "on": every frame whole, every cache off
};

// The settings ORVEL_RENDER_MODE, ORVEL_ROUNDED and ORVEL_NO_CACHE give (null = unset):
// a render-mode word the command line would refuse gives retained here.
ToolkitSettings settings_from_environment(const char* render_mode, const char* rounded, const char* no_cache);
// The same from the process's environment now: the one place the three are read.
ToolkitSettings read_environment_settings();

// The window sizes --geometry accepts, in pixels.
inline constexpr int min_window_width = 200, max_window_width = 7680;
inline constexpr int min_window_height = 150, max_window_height = 4320;

struct CommonOptions {
    const Theme* theme = nullptr;   // chosen catalogue row; null = no theme
    int width = 0;                  // requested window size; 0 = not given
    int height = 0;
    bool fullscreen = false;
    std::string screenshot_path;    // empty = no screenshot
    int verbosity = 0;              // 1 --verbose, -1 --quiet; the last one wins
    std::string logging_path;       // empty = no CSV log
    double log_interval = 5.0;      // seconds between the worker's sample rows
    std::string render_mode;        // the word given to --render-mode; empty = not given
    bool prerender = false;
    std::vector<std::string> rest_args;  // arguments that are not common options, in order
    ToolkitSettings toolkit;        // filled by a successful parse; the command line's mode wins
    // The values of the application's own value options (AppValueOption), as accepted,
    // one per option given, in the order first given; a repeated option overwrites.
    std::vector<std::pair<std::string, std::string>> app_values;
    // The application's own flags (app_flags of the parser) that were given, each once.
    std::vector<std::string> app_flags;
};

// An option of the application's own that takes a value by the value rule of the common
// ones ("--name VALUE", "--name=VALUE"), checked when the scan reaches it, so that its
// usage error comes where a common option's would. Without accept it is a flag: it
// takes no value (kept as empty text), and "--name=..." is refused with `missing`.
struct AppValueOption {
    const char* name;     // "--zone"
    const char* missing;  // the usage error when no value follows (a flag's: when one is given)
    // True with the value as the application keeps it; false with the usage error.
    bool (*accept)(const std::string& value, std::string& kept, std::string& error);
};

// The accepted value of the option named so, or null when it was not given.
const std::string* app_value(const CommonOptions& options, const std::string& name);
// Whether the application's flag named so ("--follow") was given.
bool app_flag(const CommonOptions& options, const std::string& name);

// Written only by parse_common_options; read-only afterwards (also by the worker thread).
extern CommonOptions common_options;

// The value of an option at argv[index] (arg): the text after the first "=" when arg
// has one (possibly empty), else the next argument whatever it looks like, consumed by
// advancing index. False when arg has no "=" and no argument follows.
bool fetch_option_value(const char* arg, int& index, int argc, char** argv, std::string& value);

// The full usage text, every line ending in "\n". An empty extra_columns list means
// the application does not support logging, and the text says so.
std::string build_usage(const std::string& app_name, const std::string& help_line,
                        const std::vector<std::string>& extra_columns);

// Writes "error: <message>\n<usage>" to standard error; returns 2.
int report_usage_error(const std::string& message, const std::string& usage);

// What parse_common_options leaves the program to do.
enum class OptionsResult {
    go_on,         // run
    exit_success,  // help, the version or the theme listing is printed: exit with status 0
    usage_error,   // an error is printed: exit with status 2
};

// Scans argv[1..argc-1] into options (and current_theme), applies the ORVEL_THEME
// fallback and fills options.toolkit from the environment and the command line.
// An option word of the application matches an argument when equal to it, or when the
// word ends in "=" and the argument begins with it; matches go to rest_args. The
// application's value options are tried before its option words, then its flags, which
// take no value and match only exactly ("--follow=1" is an unknown option).
// On exit_success and usage_error the environment's settings are not read.
OptionsResult parse_common_options(int argc, char** argv, const std::string& app_name, const std::string& version,
                         const std::string& help_line, const std::vector<std::string>& option_words,
                         const std::vector<std::string>& extra_columns, CommonOptions& options,
                         const std::vector<AppValueOption>& value_options = {},
                         const std::vector<std::string>& app_flags = {});
