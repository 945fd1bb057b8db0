// The shared command-line parser, the usage text and the usage-error report, and the
// reading of the environment's settings.
#include "frame/options.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Scans the arguments once, left to right, storing each accepted value in a CommonOptions record
// and stopping at the first error or at a request that only prints something. Common options are
// tried first, then the application's value options, flags and option words; arguments without a
// leading "--" are kept in order for the application. The environment is consulted after the scan,
// so it fills in only what the command line left open. A chosen theme also goes into current_theme
// at once, so an error later in the line finds that global already changed.
CommonOptions common_options;

namespace {

// The fixed block of the usage text; descriptions start at column 26.
const char* const common_usage_lines[] = {
    "common options:",
    "  --help                 show this help and exit 0 (no GUI)",
    "  --version              print app name + version and exit 0",
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)",
    "  --theme=<name>         same; ORVEL_THEME env fallback, CLI wins",
    "  --geometry WxH         window size, 200x150..7680x4320",
    "  --fullscreen           fullscreen window",
    "  --screenshot FILE.png  capture own window after settle, then exit",
    "  --verbose / --quiet    log verbosity",
    "  --render-mode MODE     immediate|dirty|retained (default retained;",
    "                         ORVEL_RENDER_MODE env fallback)",
    "  --prerender            retained + warm caches on first frame",
};

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The option itself, or the option followed by "=" and a value.
bool is_option(const char* arg, const char* name) {
    // Reading arg[n] stays within the string because the n characters before it have matched.
    // "--themes" does not count as "--theme", since arg[7] is 's'.
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// A word ending in "=" is a prefix, any other must match in full: "--seek=" takes "--seek=10" but
// not "--seek". The emptiness test keeps back() from being called on an empty word.
bool matches_option_word(const char* arg, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == arg) return true;
        if (!word.empty() && word.back() == '=' && starts_with(arg, word.c_str())) return true;
    }
    return false;
}

// Reads one decimal number the way %d does (leading blanks and a sign allowed) but
// without its undefined overflow: out-of-range text comes back as LONG_MIN/LONG_MAX.
bool read_long(const char* text, const char** end, long& number) {
    char* stop = nullptr;
    number = std::strtol(text, &stop, 10);
    *end = stop;
    // strtol leaves stop at text when it finds no digits, which tells "x600" from a real zero.
    return stop != text;
}

// "WxH": exactly two numbers with an 'x' between and nothing after, within the bounds.
bool parse_geometry(const std::string& value, int& width, int& height) {
    const char* p = value.c_str();
    long w = 0;
    long h = 0;
    // For "800x600" the first read gives 800 and leaves p on the 'x'; the second starts after it,
    // gives 600 and must end on the terminator. "800x" and "800x600x" both fail on the second.
    if (!read_long(p, &p, w) || *p != 'x') return false;
    if (!read_long(p + 1, &p, h) || *p != '\0') return false;
    // The bounds are checked while the numbers are still long, so the casts below lose nothing,
    // and width and height change only when both are accepted.
    if (w < min_window_width || w > max_window_width || h < min_window_height || h > max_window_height) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parse_interval(const std::string& value, double& seconds) {
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    // Leftover text such as the "s" of "5s" is refused. An empty value converts to 0 and fails the
    // second test, which is written as !(v > 0) so that NaN fails it too.
    if (*end != '\0' || !(v > 0)) return false;
    seconds = v;
    return true;
}

const AppValueOption* find_value_option(const char* arg, const std::vector<AppValueOption>& value_options) {
    for (const AppValueOption& option : value_options)
        if (is_option(arg, option.name)) return &option;
    return nullptr;
}

// An overwritten entry keeps its place: after "--a 1 --b 2 --a 3" the list holds 3 for --a, then 2
// for --b.
void store_app_value(CommonOptions& options, const std::string& name, const std::string& value) {
    for (auto& [given, kept] : options.app_values) {
        if (given == name) {
            kept = value;
            return;
        }
    }
    options.app_values.emplace_back(name, value);
}

// The listing goes to standard error here, whereas the one asked for with a bare --theme goes to
// standard output.
void report_unknown_theme(const char* name) {
    std::fprintf(stderr, "error: unknown theme '%s'\n", name);
    list_themes(stderr);
}

void choose_theme(CommonOptions& options, const Theme* theme) {
    options.theme = theme;
    if (theme != nullptr) current_theme = theme;
}

}  // namespace

// The pointer leads into options.app_values, so storing another value there can invalidate it. An
// option that takes no value yields a pointer to empty text, not null.
const std::string* app_value(const CommonOptions& options, const std::string& name) {
    for (const auto& [given, kept] : options.app_values)
        if (given == name) return &kept;
    return nullptr;
}

bool app_flag(const CommonOptions& options, const std::string& name) {
    return std::find(options.app_flags.begin(), options.app_flags.end(), name) != options.app_flags.end();
}

// index is a reference so that the caller's loop steps over a consumed value: with "--geometry" at
// 3 the value is argv[4], index becomes 4 and the loop goes on at 5. Only the first "=" separates,
// so "--logging=a=b.csv" gives "a=b.csv".
bool fetch_option_value(const char* arg, int& index, int argc, char** argv, std::string& value) {
    if (const char* eq = std::strchr(arg, '=')) {
        value = eq + 1;
        return true;
    }
    if (index + 1 < argc) {
        value = argv[++index];
        return true;
    }
    return false;
}

// The same extra_columns decide here which logging lines are shown and in parse_common_options
// whether --logging and --interval are accepted, so help and parser agree. Columns a and b give
// "timestamp,app,event,a,b".
std::string build_usage(const std::string& app_name, const std::string& help_line,
                        const std::vector<std::string>& extra_columns) {
    std::string usage = "usage: " + app_name + " [common options] [app options]\n";
    if (!help_line.empty()) usage += help_line + "\n";
    for (const char* line : common_usage_lines) usage += std::string(line) + "\n";
    if (extra_columns.empty()) {
        usage += "  --logging/--interval   not supported by this app: one-shot file/content\n";
        usage += "operation, no sampled state (see README)\n";
    } else {
        usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
        for (const std::string& column : extra_columns) usage += "," + column;
        usage += ")\n";
        usage += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    }
    return usage;
}

int report_usage_error(const std::string& message, const std::string& usage) {
    std::fprintf(stderr, "error: %s\n%s", message.c_str(), usage.c_str());
    return 2;
}

// The order of the if-chain is the precedence: a common option hides an application option of the
// same name. Values are stored as they are reached, so after exit_success or usage_error the
// record holds whatever came before the stopping point.
OptionsResult parse_common_options(int argc, char** argv, const std::string& app_name, const std::string& version,
                                   const std::string& help_line, const std::vector<std::string>& option_words,
                                   const std::vector<std::string>& extra_columns, CommonOptions& options,
                                   const std::vector<AppValueOption>& value_options,
                                   const std::vector<std::string>& app_flags) {
    const std::string usage = build_usage(app_name, help_line, extra_columns);
    const auto refuse = [&usage](const std::string& message) {
        report_usage_error(message, usage);
        return OptionsResult::usage_error;
    };
    const auto refuse_theme = [](const char* name) {
        report_unknown_theme(name);
        return OptionsResult::usage_error;
    };
    const bool logging_supported = !extra_columns.empty();

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::string value;

        // Ends the scan: this argument and everything after it go to rest_args unread, so a
        // "--help" behind it is not acted on. The theme and environment steps below the loop still
        // run.
        if (std::strcmp(arg, "--logic") == 0) {
            for (int k = i; k < argc; ++k) options.rest_args.push_back(argv[k]);
            break;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fprintf(stdout, "%s", usage.c_str());
            return OptionsResult::exit_success;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::fprintf(stdout, "%s %s\n", app_name.c_str(), version.c_str());
            return OptionsResult::exit_success;
        } else if (is_option(arg, "--theme")) {
            std::string name;
            // The value is optional here, so fetch_option_value does not fit: at the end of the
            // line, or before an argument starting with "--", the themes are listed instead.
            // "--theme=" carries an empty name and goes to the lookup.
            if (arg[7] == '=') {
                name = arg + 8;
            } else if (i + 1 >= argc || starts_with(argv[i + 1], "--")) {
                list_themes(stdout);
                return OptionsResult::exit_success;
            } else {
                name = argv[++i];
            }
            const Theme* theme = find_theme(name.c_str());
            if (theme == nullptr) {
                options.theme = nullptr;
                return refuse_theme(name.c_str());
            }
            choose_theme(options, theme);
        } else if (is_option(arg, "--geometry")) {
            if (!fetch_option_value(arg, i, argc, argv, value)) return refuse("--geometry needs WxH");
            if (!parse_geometry(value, options.width, options.height)) {
                return refuse("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
            }
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options.fullscreen = true;
        } else if (is_option(arg, "--screenshot")) {
            // No parser looks at a file name afterwards, so empty text from "--screenshot=" has to
            // be caught here.
            if (!fetch_option_value(arg, i, argc, argv, value) || value.empty()) {
                return refuse("--screenshot needs a file");
            }
            options.screenshot_path = value;
        } else if (std::strcmp(arg, "--verbose") == 0) {
            options.verbosity = 1;
        } else if (std::strcmp(arg, "--quiet") == 0) {
            options.verbosity = -1;
        } else if (is_option(arg, "--logging")) {
            if (!logging_supported) return refuse("--logging not supported by this app");
            if (!fetch_option_value(arg, i, argc, argv, value) || value.empty()) {
                return refuse("--logging needs a file");
            }
            options.logging_path = value;
        } else if (is_option(arg, "--interval")) {
            if (!logging_supported) {
                return refuse("--interval not supported by this app (logging is N/A, see README)");
            }
            if (!fetch_option_value(arg, i, argc, argv, value)) return refuse("--interval needs seconds");
            if (!parse_interval(value, options.log_interval)) {
                return refuse("invalid --interval '" + value + "' (must be a number > 0)");
            }
        } else if (std::strcmp(arg, "--prerender") == 0) {
            options.prerender = true;
        } else if (is_option(arg, "--render-mode")) {
            if (!fetch_option_value(arg, i, argc, argv, value) || value.empty()) {
                return refuse("--render-mode needs immediate|dirty|retained");
            }
            // named only receives the result of the check. The word itself is kept and translated
            // again after the scan, once the environment's settings have been read.
            RenderMode named = RenderMode::retained;
            if (!render_mode_from_word(value, named)) {
                return refuse("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
            }
            options.render_mode = value;
        } else if (const AppValueOption* own = find_value_option(arg, value_options)) {
            // Without accept the entry is a flag: an "=" means a value was attached, and the empty
            // text stored marks the flag as given.
            if (!own->accept) {
                if (std::strchr(arg, '=')) return refuse(own->missing);
                store_app_value(options, own->name, "");
                continue;
            }
            if (!fetch_option_value(arg, i, argc, argv, value)) return refuse(own->missing);
            std::string kept;
            std::string error;
            if (!own->accept(value, kept, error)) return refuse(error);
            store_app_value(options, own->name, kept);
        } else if (std::find(app_flags.begin(), app_flags.end(), arg) != app_flags.end()) {
            if (!app_flag(options, arg)) options.app_flags.emplace_back(arg);
        } else if (starts_with(arg, "--")) {
            if (!matches_option_word(arg, option_words)) return refuse(std::string("unknown option ") + arg);
            options.rest_args.push_back(arg);
        } else {
            // Reached by whatever does not start with "--", "-x" included, so judging these is
            // left to the application.
            options.rest_args.push_back(arg);
        }
    }

    // The command line wins: the variable is read only when no --theme was given.
    if (options.theme == nullptr) {
        const char* env = std::getenv("ORVEL_THEME");
        // A variable set to empty text counts as unset.
        if (env != nullptr && env[0] != '\0') {
            const Theme* theme = find_theme(env);
            if (theme == nullptr) {
                options.theme = nullptr;
                return refuse_theme(env);
            }
            choose_theme(options, theme);
        }
    }

    // A mode on the command line wins over the variable; --prerender over both.
    options.toolkit = read_environment_settings();
    // The word already passed render_mode_from_word during the scan, so the result needs no check.
    // With ORVEL_RENDER_MODE=dirty, "--render-mode immediate" ends as immediate, and adding
    // --prerender makes it retained.
    if (!options.render_mode.empty()) render_mode_from_word(options.render_mode, options.toolkit.render_mode);
    if (options.prerender) options.toolkit.render_mode = RenderMode::retained;
    return OptionsResult::go_on;
}

bool render_mode_from_word(const std::string& word, RenderMode& mode) {
    if (word == "immediate") mode = RenderMode::immediate;
    else if (word == "dirty") mode = RenderMode::dirty;
    else if (word == "retained" || word == "prerender") mode = RenderMode::retained;
    else return false;
    return true;
}

ToolkitSettings settings_from_environment(const char* render_mode, const char* rounded, const char* no_cache) {
    ToolkitSettings settings;
    // An unknown word leaves the default mode in place, so the result can be ignored.
    if (render_mode != nullptr) render_mode_from_word(render_mode, settings.render_mode);
    // The null test comes first because strcmp needs a string. Other text, "false" or "" included,
    // keeps rounding allowed.
    settings.rounded_allowed = rounded == nullptr || (std::strcmp(rounded, "0") != 0 && std::strcmp(rounded, "off") != 0);
    settings.caching = no_cache == nullptr || (std::strcmp(no_cache, "1") != 0 && std::strcmp(no_cache, "on") != 0);
    return settings;
}

ToolkitSettings read_environment_settings() {
    return settings_from_environment(std::getenv("ORVEL_RENDER_MODE"), std::getenv("ORVEL_ROUNDED"),
                                     std::getenv("ORVEL_NO_CACHE"));
}
