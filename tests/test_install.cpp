// Installing warmtrace as a user would: cmake --install into a DESTDIR, the desktop
// entry, AppStream metadata and manual page checked by their own validators, the bash
// completion driven in bash, and the Debian package built by cpack and checked with
// dpkg-deb and lintian. Every list the files carry is compared with the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/version.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string app_id = WARMTRACE_APP_ID;
const std::string developers = WARMTRACE_DEVELOPERS;
const std::string contact = WARMTRACE_CONTACT;
const std::string maintainer = WARMTRACE_MAINTAINER;
const std::string bash_completion_script = "/usr/share/bash-completion/bash_completion";

// The absolute path of a program on PATH, or empty.
std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Fails the calling test when a tool is missing: these checks never pass by skipping.
#define REQUIRE_TOOL(var, name)                       \
    const std::string var = find_tool(name);          \
    ASSERT_FALSE(var.empty()) << (name) << " is not installed (scripts/setup installs it)"

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.exit_code) + (r.timed_out ? " (timed out)" : "") + "\nstdout:\n" + r.out +
           "\nstderr:\n" + r.err;
}

// A fresh directory under TMPDIR, removed with everything in it at the end.
struct TempDir {
    fs::path path;
    explicit TempDir(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "warmtrace-install-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// Regular files under root, as paths relative to it, sorted.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// What `cmake --install` puts under a prefix (given without its leading "/").
std::set<std::string> expected_install(const std::string& prefix) {
    return {prefix + "/bin/warmtrace",
            prefix + "/share/man/man1/warmtrace.1",
            prefix + "/share/applications/" + app_id + ".desktop",
            prefix + "/share/metainfo/" + app_id + ".metainfo.xml",
            prefix + "/share/icons/hicolor/scalable/apps/" + app_id + ".svg",
            prefix + "/share/bash-completion/completions/warmtrace",
            prefix + "/share/doc/warmtrace/LICENSE",
            prefix + "/share/doc/warmtrace/README.md"};
}

ProcessResult install_into(const fs::path& destdir, const std::string& prefix) {
    return run_process({CMAKE_COMMAND, "--install", WARMTRACE_BUILD_DIR, "--prefix", prefix},
                       {{"DESTDIR", destdir.string()}}, 120s);
}

// One install under /usr for the tests that read the installed files.
struct InstalledTree {
    TempDir dir;
    fs::path root;  // DESTDIR/usr
    std::string error;
    InstalledTree() {
        ProcessResult r = install_into(dir.path / "stage", "/usr");
        if (dir.path.empty() || !r.exited || r.exit_code != 0) error = "cmake --install failed: " + describe(r);
        root = dir.path / "stage/usr";
    }
};

const InstalledTree& installed() {
    static InstalledTree tree;
    return tree;
}

ProcessResult run_warmtrace(const std::string& binary, const std::vector<std::string>& args) {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {{"DISPLAY", std::nullopt}, {"ORVEL_THEME", std::nullopt}}, 10s);
}

// The option words of the usage text, found in the text itself.
std::set<std::string> help_options() {
    std::string help = run_warmtrace(warmtrace_binary(), {"--help"}).out;
    std::set<std::string> options;
    std::regex word(R"((^|[\s/(])(--[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), word), end; it != end; ++it) options.insert((*it)[2]);
    return options;
}

// The theme ids of the program's own listing (bare --theme).
std::vector<std::string> program_themes() {
    std::vector<std::string> ids;
    for (const std::string& line : split_lines(run_warmtrace(warmtrace_binary(), {"--theme"}).out)) {
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        ids.push_back(id);
    }
    return ids;
}

// The render modes the usage text offers: the words of "immediate|dirty|retained".
std::vector<std::string> program_render_modes() {
    std::string help = run_warmtrace(warmtrace_binary(), {"--help"}).out;
    std::smatch m;
    std::vector<std::string> modes;
    if (!std::regex_search(help, m, std::regex(R"(--render-mode MODE\s+([a-z|]+))"))) return modes;
    std::stringstream words(m[1].str());
    for (std::string w; std::getline(words, w, '|');) modes.push_back(w);
    return modes;
}

// Every environment variable the program reads: its getenv calls, and Xlib's DISPLAY.
std::set<std::string> program_environment() {
    std::set<std::string> names{"DISPLAY"};
    std::regex call(R"re(getenv\("([A-Z_]+)"\))re");
    for (const char* layer : {"frame", "toolkit", "widgets", "monitor"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(WARMTRACE_SOURCE_DIR) / layer)) {
            std::string text = read_file(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
                names.insert((*it)[1]);
        }
    }
    return names;
}

// The manual page rendered as plain text: mandoc's overstrike (bold, underline) removed.
std::string render_manual(const std::string& mandoc, const fs::path& page) {
    ProcessResult r = run_process({mandoc, "-T", "utf8", page.string()}, {}, 30s);
    std::string plain;
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (i + 1 < r.out.size() && r.out[i + 1] == '\b') {
            ++i;  // "x\bx" or "_\bx": keep only the character after the backspace
            continue;
        }
        plain += r.out[i];
    }
    return plain;
}

// The text of one section of the rendered manual (from its heading to the next).
std::string manual_section(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines = split_lines(text);
    std::string body;
    bool inside = false;
    for (const std::string& line : lines) {
        bool is_heading = !line.empty() && line[0] != ' ' && line[0] != '\t';
        if (is_heading) inside = line == heading;
        else if (inside) body += line + "\n";
    }
    return body;
}

bool contains_word(const std::string& text, const std::string& word) {
    std::regex whole("(^|[^A-Za-z0-9_-])" + std::regex_replace(word, std::regex(R"([-|.])"), R"(\$&)") +
                     "($|[^A-Za-z0-9_-])");
    return std::regex_search(text, whole);
}

}  // namespace

TEST(Install, PutsTheFilesUnderTheChosenPrefix) {
    // The prefix at install time, then DESTDIR in front of it.
    for (const std::string prefix : {"/usr", "/opt/warmtrace"}) {
        SCOPED_TRACE(prefix);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        ProcessResult r = install_into(dir.path, prefix);
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_EQ(files_under(dir.path), expected_install(prefix.substr(1)));

        fs::path binary = dir.path / prefix.substr(1) / "bin/warmtrace";
        EXPECT_EQ(fs::status(binary).permissions() & fs::perms::all, fs::perms(0755));
        ProcessResult version = run_warmtrace(binary.string(), {"--version"});
        EXPECT_EQ(version.out, std::string("warmtrace ") + warmtrace_version + "\n");
        EXPECT_EQ(version.exit_code, 0);
    }
}

TEST(Install, ProjectNameAndContactAreTheProjectsOwn) {
    // The package, copyright and AppStream tests compare their files with these.
    EXPECT_EQ(maintainer, developers + " <" + contact + ">");
    EXPECT_EQ(developers, "warmtrace developers");
    const std::string homepage = WARMTRACE_HOMEPAGE;
    std::smatch host;
    ASSERT_TRUE(std::regex_match(homepage, host, std::regex("https://([^/]+)/")))
        << WARMTRACE_HOMEPAGE;
    EXPECT_TRUE(std::regex_match(contact, std::regex("[a-z]+@" + std::regex_replace(host[1].str(), std::regex("\\."), "\\."))))
        << contact << " is not an address of " << host[1];
    EXPECT_NE(read_file(fs::path(WARMTRACE_SOURCE_DIR) / "LICENSE").find("Copyright (c) 2026 The " + developers + "\n"),
              std::string::npos);
}

namespace {

// Configures a build tree of these sources (or of a copy of them) in dir, as a user would.
ProcessResult configure_tree(const fs::path& dir, const std::vector<std::string>& options,
                             const fs::path& sources = WARMTRACE_SOURCE_DIR) {
    std::vector<std::string> argv{CMAKE_COMMAND, "-S", sources.string(), "-B", dir.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return run_process(argv, {}, 120s);
}

// A tree configured in dir/build and given this build's program, newer than anything it
// is built from, instead of building one.
struct InstallableTree {
    fs::path tree;
    std::string error;
    InstallableTree(const fs::path& dir, const fs::path& sources = WARMTRACE_SOURCE_DIR) : tree(dir / "build") {
        ProcessResult r = configure_tree(tree, {"-DCMAKE_BUILD_TYPE=Release"}, sources);
        if (r.exit_code != 0) {
            error = "configure failed: " + describe(r);
            return;
        }
        fs::copy_file(warmtrace_binary(), binary());
        fs::last_write_time(binary(), fs::file_time_type::clock::now() + 1h);
    }
    fs::path binary() const { return tree / "monitor/warmtrace"; }
    ProcessResult install(const fs::path& destdir, const std::string& prefix) const {
        return run_process({CMAKE_COMMAND, "--install", tree.string(), "--prefix", prefix},
                           {{"DESTDIR", destdir.string()}}, 120s);
    }
};

// Everything under root (directories too), as paths relative to it; empty when root is missing.
std::set<std::string> entries_under(const fs::path& root) {
    std::set<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).string());
    return entries;
}

}  // namespace

TEST(Install, ConfiguresWithoutTheTestToolsUnlessAskedAndSaysWhatIsMissing) {
    struct Case {
        std::vector<std::string> options;
        bool configures;
        std::string message;  // on standard error when it does not
    };
    // A missing package is made so for find_package alone; nothing is uninstalled.
    const std::vector<Case> cases = {
        {{}, true, ""},
        {{"-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"}, true, ""},
        {{"-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DWARMTRACE_TESTS=ON"}, false,
         "WARMTRACE_TESTS=ON needs GoogleTest, which was not found: install libgtest-dev"},
        {{"-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON", "-DWARMTRACE_BENCH=ON"}, false,
         "WARMTRACE_BENCH=ON needs Google Benchmark, which was not found: install libbenchmark-dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        ProcessResult r = configure_tree(dir.path / "build", c.options);
        if (!c.configures) {
            EXPECT_NE(r.exit_code, 0) << describe(r);
            // CMake wraps long messages: compare with the line breaks and indents taken out.
            std::string err = std::regex_replace(r.err, std::regex("\\s+"), " ");
            EXPECT_NE(err.find(c.message), std::string::npos) << describe(r);
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        // Only the program and its install rules: no tests or benchmarks to build.
        EXPECT_TRUE(fs::exists(dir.path / "build/monitor/Makefile"));
        EXPECT_FALSE(fs::exists(dir.path / "build/tests"));
        EXPECT_FALSE(fs::exists(dir.path / "build/bench"));
    }
}

TEST(Install, RefusesAProgramOlderThanItsSourcesOrItsSettings) {
    // A tree of its own, given this build's program instead of building one, whose time
    // stamp each step sets: the sources are not touched.
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const fs::path tree = dir.path / "build";
    const std::vector<std::string> release{"-DCMAKE_BUILD_TYPE=Release"};
    ProcessResult r = configure_tree(tree, release);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const fs::path binary = tree / "monitor/warmtrace";

    fs::file_time_type newest_source = fs::file_time_type::min();
    for (const char* layer : {"frame", "toolkit", "widgets", "monitor"})
        for (const auto& entry : fs::directory_iterator(fs::path(WARMTRACE_SOURCE_DIR) / layer))
            newest_source = std::max(newest_source, entry.last_write_time());

    auto install = [&](const std::string& step) {
        SCOPED_TRACE(step);
        const fs::path stage = dir.path / ("stage-" + step);
        ProcessResult result = run_process({CMAKE_COMMAND, "--install", tree.string(), "--prefix", "/usr"},
                                           {{"DESTDIR", stage.string()}}, 120s);
        // Refused, nothing is installed; installed, the program is this build's.
        if (result.exit_code != 0) EXPECT_FALSE(fs::exists(stage)) << step;
        else EXPECT_EQ(read_file(stage / "usr/bin/warmtrace"), read_file(warmtrace_binary()));
        return result;
    };
    auto refused_for = [&](const ProcessResult& result, const std::string& reason) {
        std::string err = std::regex_replace(result.err, std::regex("\\s+"), " ");
        return result.exited && result.exit_code != 0 &&
               err.find(binary.string() + " " + reason) != std::string::npos &&
               err.find("run cmake --build " + tree.string() + " first") != std::string::npos;
    };

    r = install("unbuilt");
    EXPECT_TRUE(refused_for(r, "is not built")) << describe(r);

    fs::copy_file(warmtrace_binary(), binary);
    r = install("built");
    EXPECT_EQ(r.exit_code, 0) << describe(r);

    fs::last_write_time(binary, newest_source - 1h);
    r = install("older-than-a-source");
    EXPECT_TRUE(refused_for(r, "is older than " + std::string(WARMTRACE_SOURCE_DIR) + "/")) << describe(r);

    // Configuring again with the same settings leaves a built program installable.
    fs::last_write_time(binary, fs::file_time_type::clock::now());
    r = configure_tree(tree, release);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    r = install("configured-again");
    EXPECT_EQ(r.exit_code, 0) << describe(r);

    // Other settings (here the build type) make it stale, as the build would rebuild it.
    r = configure_tree(tree, {"-DCMAKE_BUILD_TYPE=RelWithDebInfo"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    r = install("other-settings");
    EXPECT_TRUE(refused_for(r, "is older than " + tree.string() + "/packaging/build_settings.txt")) << describe(r);
}

TEST(Install, RefusesAProgramOlderThanAnEditInAnyOneLayer) {
    // A copy of the sources, so that one file of one layer can be edited (made newer than
    // the program) while every other stays older than it.
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const fs::path sources = dir.path / "src";
    fs::create_directory(sources);
    for (const char* entry : {"CMakeLists.txt", "LICENSE", "README.md", "frame", "toolkit", "widgets", "monitor",
                              "packaging", "docs"})
        fs::copy(fs::path(WARMTRACE_SOURCE_DIR) / entry, sources / entry, fs::copy_options::recursive);
    const InstallableTree tree(dir.path, sources);
    ASSERT_EQ(tree.error, "");
    ProcessResult r = tree.install(dir.path / "stage-built", "/usr");
    ASSERT_EQ(r.exit_code, 0) << describe(r);

    // A source and a header of each layer: the staleness check must read all four.
    struct Edit {
        const char* layer;
        const char* extension;
    };
    const Edit edits[] = {{"frame", ".cpp"},   {"frame", ".h"},   {"toolkit", ".cpp"}, {"toolkit", ".h"},
                          {"widgets", ".cpp"}, {"widgets", ".h"}, {"monitor", ".cpp"}, {"monitor", ".h"}};
    for (const Edit& edit : edits) {
        fs::path edited;
        for (const auto& entry : fs::directory_iterator(sources / edit.layer))
            if (entry.path().extension() == edit.extension && (edited.empty() || entry.path() < edited))
                edited = entry.path();
        ASSERT_FALSE(edited.empty()) << "no " << edit.extension << " file in " << edit.layer;
        SCOPED_TRACE(edited.string());
        const auto before = fs::last_write_time(edited);
        fs::last_write_time(edited, fs::last_write_time(tree.binary()) + 1h);
        const fs::path stage = dir.path / (std::string("stage-") + edit.layer + edit.extension);
        r = tree.install(stage, "/usr");
        const std::string err = std::regex_replace(r.err, std::regex("\\s+"), " ");
        EXPECT_NE(r.exit_code, 0) << describe(r);
        EXPECT_NE(err.find(tree.binary().string() + " is older than " + edited.string()), std::string::npos)
            << describe(r);
        EXPECT_FALSE(fs::exists(stage));
        // Built again (here: the edit undone), it installs.
        fs::last_write_time(edited, before);
        r = tree.install(stage, "/usr");
        EXPECT_EQ(r.exit_code, 0) << describe(r);
    }
}

TEST(Install, UninstallRemovesWhatTheInstallsPutThereAndNothingElse) {
    REQUIRE_TOOL(dpkg_shlibdeps, "dpkg-shlibdeps");
    struct Case {
        std::vector<std::string> prefixes;  // installed in turn, then one uninstall
        std::vector<std::string> dirs_before;  // under DESTDIR, there before the install
        std::vector<std::string> files_before;
        bool package_between;  // cpack runs between the install and the uninstall
    };
    const std::vector<Case> cases = {
        {{"/usr"}, {"usr/bin", "usr/share/applications", "usr/share/doc"}, {"usr/bin/other", "usr/share/doc/other"},
         true},
        {{"/opt/warmtrace"}, {}, {}, false},
        // Installed again over itself (a rebuilt program), and under a second prefix.
        {{"/opt/warmtrace", "/opt/warmtrace", "/usr/local"}, {"usr"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.prefixes));
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        const InstallableTree tree(dir.path);
        ASSERT_EQ(tree.error, "");
        // In the second case DESTDIR itself does not exist: the install makes it.
        const fs::path stage = dir.path / "stage";
        for (const std::string& d : c.dirs_before) fs::create_directories(stage / d);
        for (const std::string& f : c.files_before) std::ofstream(stage / f) << "not warmtrace's\n";
        const std::set<std::string> before = entries_under(stage);

        ProcessResult r;
        std::set<std::string> expected(c.files_before.begin(), c.files_before.end());
        for (const std::string& prefix : c.prefixes) {
            r = tree.install(stage, prefix);
            ASSERT_EQ(r.exit_code, 0) << describe(r);
            const std::set<std::string> files = expected_install(prefix.substr(1));
            expected.insert(files.begin(), files.end());
        }
        ASSERT_EQ(files_under(stage), expected);
        const std::string manifest = read_file(tree.tree / "install_manifest.txt");

        if (c.package_between) {
            // The package's staging install must not become what the uninstall removes,
            // nor what install_manifest.txt lists.
            ProcessResult cpack = run_process({CPACK_COMMAND, "-G", "DEB", "--config",
                                               (tree.tree / "CPackConfig.cmake").string(), "-B",
                                               (dir.path / "out").string()},
                                              {}, 300s);
            ASSERT_EQ(cpack.exit_code, 0) << describe(cpack);
            EXPECT_EQ(read_file(tree.tree / "install_manifest.txt"), manifest);
        }
        EXPECT_NE(manifest.find("/bin/warmtrace"), std::string::npos) << manifest;
        EXPECT_EQ(manifest.find("_CPack_Packages"), std::string::npos) << manifest;

        r = run_process({CMAKE_COMMAND, "--build", tree.tree.string(), "--target", "uninstall"}, {}, 120s);
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_EQ(entries_under(stage), before) << "only what was there before stays";
        EXPECT_EQ(fs::exists(stage), !before.empty());
        if (c.package_between) {
            const fs::path staged = dir.path / "out/_CPack_Packages";
            EXPECT_TRUE(fs::exists(staged)) << "the uninstall leaves the package's staging alone";
        }
        EXPECT_FALSE(fs::exists(tree.tree / "install_manifest.txt")) << "it listed files that are gone";

        // Once removed, there is nothing more to remove, and it says so.
        r = run_process({CMAKE_COMMAND, "--build", tree.tree.string(), "--target", "uninstall"}, {}, 120s);
        EXPECT_NE(r.exit_code, 0) << describe(r);
        EXPECT_NE(std::regex_replace(r.err, std::regex("\\s+"), " ").find("nothing to uninstall"), std::string::npos)
            << describe(r);
        EXPECT_EQ(entries_under(stage), before);
    }
}

TEST(Install, VersionComesFromTheProjectVersion) {
    EXPECT_EQ(run_warmtrace(warmtrace_binary(), {"--version"}).out,
              std::string("warmtrace ") + WARMTRACE_PROJECT_VERSION + "\n");
    // The README's package name follows the version too.
    std::string readme = read_file(fs::path(WARMTRACE_SOURCE_DIR) / "README.md");
    EXPECT_NE(readme.find(std::string("warmtrace_") + warmtrace_version + "_"), std::string::npos);
}

TEST(Install, DesktopEntryAndAppStreamMetadataValidateCleanly) {
    const InstalledTree& tree = installed();
    ASSERT_EQ(tree.error, "");
    REQUIRE_TOOL(desktop_file_validate, "desktop-file-validate");
    REQUIRE_TOOL(appstreamcli, "appstreamcli");

    fs::path desktop = tree.root / "share/applications" / (app_id + ".desktop");
    ProcessResult d = run_process({desktop_file_validate, desktop.string()}, {}, 30s);
    EXPECT_EQ(d.exit_code, 0) << describe(d);
    EXPECT_EQ(d.out + d.err, "");

    fs::path metainfo = tree.root / "share/metainfo" / (app_id + ".metainfo.xml");
    // validate checks the file; validate-tree also that the desktop entry and icon exist.
    for (const std::string mode : {"validate", "validate-tree"}) {
        SCOPED_TRACE(mode);
        std::string target = mode == "validate" ? metainfo.string() : (tree.root.parent_path()).string();
        ProcessResult a = run_process({appstreamcli, mode, "--no-net", "--pedantic", target}, {}, 60s);
        EXPECT_EQ(a.exit_code, 0) << describe(a);
        EXPECT_FALSE(std::regex_search(a.out + a.err, std::regex(R"((^|\s)[EWIP]: )"))) << describe(a);
    }

    std::string entry = read_file(desktop);
    // StartupWMClass is the WM_CLASS instance the window sets, for docks to match it here.
    // The menu starts a monitor that keeps monitoring.
    for (const char* line :
         {"Type=Application\n", "Exec=warmtrace --follow\n", "Terminal=false\n", "StartupWMClass=warmtrace\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(entry.find("Icon=" + app_id + "\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(entry, std::regex("\nCategories=(.*;)?System;(.*;)?Monitor;")));
    EXPECT_TRUE(std::regex_search(entry, std::regex("\nKeywords=.+;\n")));

    std::string meta = read_file(metainfo);
    EXPECT_NE(meta.find("<id>" + app_id + "</id>"), std::string::npos);
    EXPECT_NE(meta.find("<metadata_license>CC0-1.0</metadata_license>"), std::string::npos);
    EXPECT_NE(meta.find("<project_license>MIT</project_license>"), std::string::npos);
    EXPECT_NE(meta.find(std::string("<release version=\"") + warmtrace_version + "\""), std::string::npos);
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" + app_id + ".desktop</launchable>"), std::string::npos);
    EXPECT_NE(meta.find("<developer_name>The " + developers + "</developer_name>"), std::string::npos);
    EXPECT_NE(meta.find("<update_contact>" + contact + "</update_contact>"), std::string::npos);

    // The screenshot is the README's picture, with its real size.
    std::string png = read_file(fs::path(WARMTRACE_SOURCE_DIR) / "docs/screenshot.png");
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
               (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
    };
    std::string image = "<image type=\"source\" width=\"" + std::to_string(be32(16)) + "\" height=\"" +
                        std::to_string(be32(20)) + "\">https://";
    EXPECT_NE(meta.find(image), std::string::npos) << image;
    EXPECT_NE(meta.find("/docs/screenshot.png</image>"), std::string::npos);
    EXPECT_NE(read_file(fs::path(WARMTRACE_SOURCE_DIR) / "README.md").find("(docs/screenshot.png)"),
              std::string::npos);

    std::string icon = read_file(tree.root / "share/icons/hicolor/scalable/apps" / (app_id + ".svg"));
    EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(icon.find("viewBox="), std::string::npos);
}

TEST(Install, ManualPageLintsCleanAndCoversEveryOptionAndVariable) {
    const InstalledTree& tree = installed();
    ASSERT_EQ(tree.error, "");
    REQUIRE_TOOL(mandoc, "mandoc");
    fs::path page = tree.root / "share/man/man1/warmtrace.1";

    ProcessResult lint = run_process({mandoc, "-T", "lint", "-W", "warning", page.string()}, {}, 30s);
    EXPECT_EQ(lint.exit_code, 0) << describe(lint);
    EXPECT_EQ(lint.out + lint.err, "");

    std::string text = render_manual(mandoc, page);
    ASSERT_FALSE(text.empty());
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
        EXPECT_NE(manual_section(text, heading), "") << "no section " << heading;
    EXPECT_NE(split_lines(text).back().find(std::string("warmtrace ") + warmtrace_version), std::string::npos)
        << "the footer names the version";

    std::string options = manual_section(text, "OPTIONS");
    std::set<std::string> from_help = help_options();
    ASSERT_GE(from_help.size(), 12u);
    from_help.insert({"-h", "--logic"});  // accepted although the usage text does not list them
    for (const std::string& option : from_help) EXPECT_TRUE(contains_word(options, option)) << option;
    for (const std::string& theme : program_themes()) EXPECT_TRUE(contains_word(options, theme)) << theme;
    for (const std::string& mode : program_render_modes()) EXPECT_TRUE(contains_word(options, mode)) << mode;

    std::string environment = manual_section(text, "ENVIRONMENT");
    std::set<std::string> variables = program_environment();
    ASSERT_EQ(variables.size(), 5u) << "DISPLAY and the four ORVEL_ variables";
    for (const std::string& name : variables) EXPECT_TRUE(contains_word(environment, name)) << name;

    // The log's header as the usage text gives it, and the sysfs files read.
    std::smatch header;
    std::string help = run_warmtrace(warmtrace_binary(), {"--help"}).out;
    ASSERT_TRUE(std::regex_search(help, header, std::regex(R"(header (timestamp,[a-z_,]+)\))")));
    std::string files = manual_section(text, "FILES");
    EXPECT_NE(files.find(header[1].str()), std::string::npos) << header[1];
    for (const char* path : {"/sys/class/thermal/thermal_zoneN/temp", "/sys/class/hwmon/hwmonN/tempM_input",
                             "/sys/class/power_supply/BATx/capacity"})
        EXPECT_NE(files.find(path), std::string::npos) << path;

    std::string status = manual_section(text, "EXIT STATUS");
    for (const char* code : {"0", "1", "2"}) EXPECT_TRUE(contains_word(status, code)) << code;
}

namespace {

// Sources the completion (after bash-completion's helpers, or with none at all), sets
// COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT as bash would for the line and
// calls the function; prints COMPREPLY one per line.
const char* completion_driver = R"sh(
mode=$1 script=$2 dir=$3 breaks=$4 line=$5
shift 5
cd "$dir" || exit 3
if [[ $mode == helpers ]]; then
    source "$BASH_COMPLETION_SCRIPT" || exit 4
    declare -F _init_completion >/dev/null || exit 5
else
    declare -F _init_completion >/dev/null && exit 6
fi
source "$script" || exit 7
[[ $(complete -p warmtrace) == "complete -F _warmtrace warmtrace" ]] || exit 8
COMP_WORDBREAKS=$breaks
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMPREPLY=()
_warmtrace warmtrace "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for reply in "${COMPREPLY[@]}"; do printf '%s\n' "$reply"; done
)sh";

const std::string default_breaks = " \t\n\"'><=;|&(:";
const std::string breaks_without_equals = " \t\n\"'><;|&(:";

struct CompletionCase {
    std::string line;                // what was typed, the cursor at its end
    std::vector<std::string> words;  // COMP_WORDS as bash splits the line
    std::string breaks = default_breaks;
};

}  // namespace

TEST(Install, BashCompletionOffersThemesModesOptionsAndFiles) {
    const InstalledTree& tree = installed();
    ASSERT_EQ(tree.error, "");
    REQUIRE_TOOL(bash, "bash");
    ASSERT_TRUE(fs::exists(bash_completion_script)) << "bash-completion is not installed (scripts/setup installs it)";
    const std::string script = (tree.root / "share/bash-completion/completions/warmtrace").string();

    TempDir files;
    ASSERT_FALSE(files.path.empty());
    std::ofstream(files.path / "run.csv") << "x";
    std::ofstream(files.path / "shot.png") << "x";
    fs::create_directory(files.path / "logs");

    const std::vector<std::string> themes = program_themes();
    ASSERT_EQ(themes.size(), 12u);
    const std::vector<std::string> modes = program_render_modes();
    ASSERT_EQ(modes, (std::vector<std::string>{"immediate", "dirty", "retained"}));
    auto prefixed = [](const std::string& prefix, std::vector<std::string> words) {
        for (auto& w : words) w = prefix + w;
        return words;
    };
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    for (const std::string mode : {"helpers", "plain"}) {
        SCOPED_TRACE(mode);
        auto complete = [&](const CompletionCase& c) {
            std::vector<std::string> argv{bash, "--norc", "--noprofile", "-c", completion_driver, "driver",
                                          mode,  script,   files.path.string(), c.breaks, c.line};
            argv.insert(argv.end(), c.words.begin(), c.words.end());
            ProcessResult r = run_process(argv, {{"BASH_COMPLETION_SCRIPT", bash_completion_script}}, 30s);
            EXPECT_EQ(r.exit_code, 0) << c.line << "\n" << describe(r);
            std::vector<std::string> reply = split_lines(r.out);
            return sorted(reply);
        };

        // The twelve themes, after "--theme " and after "--theme=", however bash split it.
        const std::vector<CompletionCase> theme_cases = {
            {"warmtrace --theme ", {"warmtrace", "--theme", ""}},
            {"warmtrace --theme=", {"warmtrace", "--theme", "="}},
            {"warmtrace --fullscreen --theme=", {"warmtrace", "--fullscreen", "--theme", "="}},
        };
        for (const CompletionCase& c : theme_cases) EXPECT_EQ(complete(c), sorted(themes)) << c.line;
        EXPECT_EQ(complete({"warmtrace --theme so", {"warmtrace", "--theme", "so"}}),
                  (std::vector<std::string>{"solarized-dark", "solarized-light"}));
        EXPECT_EQ(complete({"warmtrace --theme=no", {"warmtrace", "--theme", "=", "no"}}),
                  (std::vector<std::string>{"nord"}));
        // Without "=" in COMP_WORDBREAKS the whole word is replaced, so the reply keeps its option.
        EXPECT_EQ(complete({"warmtrace --theme=", {"warmtrace", "--theme="}, breaks_without_equals}),
                  sorted(prefixed("--theme=", themes)));
        EXPECT_EQ(complete({"warmtrace --theme=gi", {"warmtrace", "--theme=gi"}, breaks_without_equals}),
                  (std::vector<std::string>{"--theme=github-dark", "--theme=github-light"}));

        EXPECT_EQ(complete({"warmtrace --render-mode ", {"warmtrace", "--render-mode", ""}}), sorted(modes));
        EXPECT_EQ(complete({"warmtrace --render-mode=d", {"warmtrace", "--render-mode", "=", "d"}}),
                  (std::vector<std::string>{"dirty"}));

        // Options: every one of the usage text is offered, and nothing it does not accept.
        std::vector<std::string> offered = complete({"warmtrace --", {"warmtrace", "--"}});
        std::set<std::string> accepted = help_options();
        for (const std::string& option : accepted)
            EXPECT_TRUE(std::count(offered.begin(), offered.end(), option)) << option;
        accepted.insert("--logic");
        for (const std::string& option : offered) EXPECT_TRUE(accepted.count(option)) << option;
        EXPECT_EQ(complete({"warmtrace -", {"warmtrace", "-"}}).size(), offered.size() + 1) << "and -h";

        // File names after --logging and --screenshot; nothing to offer for numbers.
        std::vector<std::string> logs = complete({"warmtrace --logging ", {"warmtrace", "--logging", ""}});
        EXPECT_TRUE(std::count(logs.begin(), logs.end(), "run.csv")) << ::testing::PrintToString(logs);
        EXPECT_TRUE(std::count(logs.begin(), logs.end(), "logs")) << ::testing::PrintToString(logs);
        std::vector<std::string> shots = complete({"warmtrace --screenshot=sh", {"warmtrace", "--screenshot", "=", "sh"}});
        EXPECT_EQ(shots, (std::vector<std::string>{"shot.png"}));
        EXPECT_EQ(complete({"warmtrace --geometry ", {"warmtrace", "--geometry", ""}}), std::vector<std::string>{});
        EXPECT_EQ(complete({"warmtrace --interval ", {"warmtrace", "--interval", ""}}), std::vector<std::string>{});
        // After --logic nothing is an option any more.
        std::vector<std::string> passed = complete({"warmtrace --logic --th", {"warmtrace", "--logic", "--th"}});
        EXPECT_FALSE(std::count(passed.begin(), passed.end(), "--theme"));
    }
}

TEST(Install, BashCompletionIsFoundByTheLoaderOfBashCompletion) {
    const InstalledTree& tree = installed();
    ASSERT_EQ(tree.error, "");
    REQUIRE_TOOL(bash, "bash");
    ASSERT_TRUE(fs::exists(bash_completion_script)) << "bash-completion is not installed (scripts/setup installs it)";
    // bash-completion loads a command's completion on first use from XDG_DATA_DIRS.
    ProcessResult r = run_process({bash, "--norc", "--noprofile", "-c",
                                   "source \"$BASH_COMPLETION_SCRIPT\" && __load_completion warmtrace && "
                                   "complete -p warmtrace",
                                   "driver"},
                                  {{"BASH_COMPLETION_SCRIPT", bash_completion_script},
                                   {"XDG_DATA_DIRS", (tree.root / "share").string()},
                                   {"BASH_COMPLETION_USER_DIR", (tree.root / "nonexistent").string()}},
                                  30s);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_EQ(r.out, "complete -F _warmtrace warmtrace\n");
}

namespace {

// A TMPDIR that other users cannot pass through (a private one) would keep lintian,
// run as nobody, from the package: then /tmp.
fs::path base_for_other_users() {
    fs::path base = fs::temp_directory_path();
    for (fs::path p = base; !p.empty(); p = p.parent_path()) {
        if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) return "/tmp";
        if (p == p.root_path()) break;
    }
    return base;
}

// Reads gzip's fixed header: no file name stored, no time stamp, best compression.
void expect_gzip_9n(const std::string& data, const std::string& what) {
    ASSERT_GE(data.size(), 10u) << what;
    EXPECT_EQ(uint8_t(data[0]), 0x1f) << what;
    EXPECT_EQ(uint8_t(data[1]), 0x8b) << what;
    EXPECT_EQ(uint8_t(data[3]) & 0x08, 0) << what << ": a file name is stored (gzip without -n)";
    EXPECT_EQ(data.substr(4, 4), std::string(4, '\0')) << what << ": a time stamp is stored (gzip without -n)";
    EXPECT_EQ(uint8_t(data[8]), 2) << what << ": not compressed with -9";
}

}  // namespace

TEST(Install, DebianPackageBuildsWithComputedDependenciesAndPassesLintian) {
    REQUIRE_TOOL(dpkg, "dpkg");
    REQUIRE_TOOL(dpkg_deb, "dpkg-deb");
    REQUIRE_TOOL(dpkg_shlibdeps, "dpkg-shlibdeps");
    REQUIRE_TOOL(lintian, "lintian");
    TempDir dir(base_for_other_users());
    ASSERT_FALSE(dir.path.empty());
    // lintian runs as an unprivileged user (see below), who must reach the package.
    fs::permissions(dir.path, fs::perms(0755));

    ProcessResult arch = run_process({dpkg, "--print-architecture"}, {}, 30s);
    ASSERT_EQ(arch.exit_code, 0) << describe(arch);
    const std::string deb_name =
        std::string("warmtrace_") + warmtrace_version + "_" + split_lines(arch.out).at(0) + ".deb";

    ProcessResult cpack = run_process({CPACK_COMMAND, "-G", "DEB", "--config",
                                       std::string(WARMTRACE_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                       (dir.path / "out").string()},
                                      {}, 300s);
    ASSERT_EQ(cpack.exit_code, 0) << describe(cpack);
    const fs::path deb = dir.path / "out" / deb_name;
    ASSERT_TRUE(fs::exists(deb)) << deb << "\n" << describe(cpack);
    fs::permissions(dir.path / "out", fs::perms(0755));

    auto field = [&](const std::string& name) {
        ProcessResult r = run_process({dpkg_deb, "-f", deb.string(), name}, {}, 30s);
        return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
    };
    EXPECT_EQ(field("Package"), "warmtrace");
    EXPECT_EQ(field("Version"), warmtrace_version);
    EXPECT_EQ(field("Section"), "utils");
    EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(".+ <[^@ ]+@[^@ ]+>")));
    EXPECT_EQ(field("Maintainer"), maintainer);
    EXPECT_TRUE(std::regex_match(field("Homepage"), std::regex("https://.+")));
    std::string description = field("Description");
    EXPECT_GT(split_lines(description).size(), 2u) << "a synopsis and a long description";
    // Computed by dpkg-shlibdeps from the binary, with versions where the symbols need them.
    std::string depends = field("Depends");
    for (const char* lib : {"libx11-6", "libc6 (>=", "libstdc++6 (>="})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " not in " << depends;

    // The files of the install, in Debian's layout.
    TempDir extracted;
    ProcessResult x = run_process({dpkg_deb, "-x", deb.string(), extracted.path.string()}, {}, 60s);
    ASSERT_EQ(x.exit_code, 0) << describe(x);
    std::set<std::string> expected = expected_install("usr");
    expected.erase("usr/share/man/man1/warmtrace.1");
    expected.erase("usr/share/doc/warmtrace/LICENSE");
    expected.insert({"usr/share/man/man1/warmtrace.1.gz", "usr/share/doc/warmtrace/copyright",
                     "usr/share/doc/warmtrace/changelog.gz"});
    EXPECT_EQ(files_under(extracted.path), expected);
    expect_gzip_9n(read_file(extracted.path / "usr/share/man/man1/warmtrace.1.gz"), "manual page");
    expect_gzip_9n(read_file(extracted.path / "usr/share/doc/warmtrace/changelog.gz"), "changelog");
    EXPECT_NE(read_file(extracted.path / "usr/share/doc/warmtrace/copyright").find("License: MIT"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(read_file(extracted.path / "usr/share/doc/warmtrace/copyright"),
                                  std::regex("\nCopyright: [0-9]{4} The " + developers + "\n")));
    REQUIRE_TOOL(gzip, "gzip");
    ProcessResult changelog =
        run_process({gzip, "-dc", (extracted.path / "usr/share/doc/warmtrace/changelog.gz").string()}, {}, 30s);
    EXPECT_NE(changelog.out.find("\n -- " + maintainer + "  "), std::string::npos) << describe(changelog);

    ProcessResult version = run_warmtrace((extracted.path / "usr/bin/warmtrace").string(), {"--version"});
    EXPECT_EQ(version.out, std::string("warmtrace ") + warmtrace_version + "\n") << describe(version);

    // lintian unpacks and runs tools on what it checks and says it is not to be run as
    // root; as root (CI) it runs as the unprivileged user nobody.
    std::vector<std::string> argv;
    fs::path home = dir.path / "lintian-home";
    fs::create_directory(home);
    if (geteuid() == 0) {
        REQUIRE_TOOL(setpriv, "setpriv");
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    // From a directory it can enter: the test's own may lie under one that only root can
    // (a checkout in root's home or in a mktemp -d directory).
    REQUIRE_TOOL(env, "env");
    argv.insert(argv.end(), {env, "--chdir=" + home.string(), lintian, "--display-info", "--pedantic",
                             "--display-experimental", deb.string()});
    ProcessResult lint = run_process(argv, {{"HOME", home.string()}, {"TMPDIR", home.string()}}, 300s);
    std::cout << "lintian " << deb_name << ":\n" << lint.out << lint.err;
    EXPECT_TRUE(lint.exited && !lint.timed_out) << describe(lint);
    EXPECT_EQ(lint.exit_code, 0) << describe(lint);
    for (const std::string& line : split_lines(lint.out + lint.err)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
    EXPECT_EQ(lint.err.find("root"), std::string::npos) << lint.err;
}

TEST(Setup, AsksForFileWhenThePackageIsToBeBuilt) {
    // How scripts/setup decides: dpkg-query's answer per package. A fake one says that
    // only file is missing; as a user (nobody, when the tests run as root) setup then
    // names what to install as root, and installs nothing itself.
    REQUIRE_TOOL(sh, "sh");
    TempDir dir(base_for_other_users());
    ASSERT_FALSE(dir.path.empty());
    fs::permissions(dir.path, fs::perms(0755));
    fs::create_directories(dir.path / "scripts");
    fs::copy_file(fs::path(WARMTRACE_SOURCE_DIR) / "scripts/setup", dir.path / "scripts/setup");
    fs::create_directories(dir.path / "bin");
    const fs::path fake = dir.path / "bin/dpkg-query";
    std::ofstream(fake) << "#!" << sh << "\nfor last; do :; done\n[ \"$last\" = file ] && exit 1\n"
                        << "printf 'install ok installed'\n";
    fs::permissions(fake, fs::perms(0755));
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        REQUIRE_TOOL(setpriv, "setpriv");
        as_user = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    const std::string path = (dir.path / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{}, 1, "warmtrace: missing packages; as root run: apt-get install -y file\n"},
        // Only running warmtrace builds no package.
        {{"--run-only"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv = as_user;
        argv.push_back((dir.path / "scripts/setup").string());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_process(argv, {{"PATH", path}}, 30s);
        EXPECT_EQ(r.exit_code, c.status) << describe(r);
        EXPECT_EQ(r.err, c.err) << describe(r);
        EXPECT_EQ(r.out, "") << describe(r);
    }
}

namespace {

// The shell lines of the code blocks in one section of the README.
std::vector<std::string> readme_commands(const std::string& heading) {
    std::vector<std::string> lines = split_lines(read_file(fs::path(WARMTRACE_SOURCE_DIR) / "README.md"));
    std::vector<std::string> commands;
    bool in_section = false, in_block = false;
    for (const std::string& line : lines) {
        if (line.rfind("## ", 0) == 0) in_section = line == heading;
        else if (in_section && line.rfind("```", 0) == 0) in_block = !in_block;
        else if (in_section && in_block && !line.empty()) {
            const bool continued = !commands.empty() && commands.back().ends_with("\\");
            if (continued) commands.back().back() = ' ';
            if (continued) commands.back() += line;
            else commands.push_back(line);
        }
    }
    return commands;
}

// Runs a bash script as root of a private copy of this machine's system: an overlay of
// the root file system with its writes in a tmpfs, in private mount and pid namespaces,
// with dir bound in at its own path. Everything it installs is gone when it ends.
ProcessResult run_in_private_root(const std::string& script, const fs::path& scratch, const fs::path& dir,
                                  std::chrono::milliseconds timeout) {
    const char* setup = R"sh(
set -euo pipefail
scratch=$1 dir=$2 script=$3
mount --make-rprivate /
mount -t tmpfs tmpfs "$scratch"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root"
mount --rbind /dev "$scratch/root/dev"
mount -t proc proc "$scratch/root/proc"
mkdir -p "$scratch/root$dir"
mount --bind "$dir" "$scratch/root$dir"
exec chroot "$scratch/root" /usr/bin/env TMPDIR=/tmp /bin/bash -c "$script"
)sh";
    return run_process({"/usr/bin/unshare", "--mount", "--pid", "--fork", "--kill-child", "/bin/bash", "-c", setup,
                        "private-root", scratch.string(), dir.string(), script},
                       {}, timeout);
}

}  // namespace

// The README's commands one after another in one fresh clone, as a newcomer runs them:
// scripts/run, scripts/test, the Install section's build, install and package, apt
// installing that package, and the Uninstall section removing both, as root. The clone lies under a directory only its owner can enter,
// as in root's home. It clones what is committed (HEAD), not the working tree.
TEST(FreshClone, RunTestInstallPackageAndAptInstallFollowTheReadme) {
    REQUIRE_TOOL(git, "git");
    REQUIRE_TOOL(unshare, "unshare");
    REQUIRE_TOOL(chroot, "chroot");
    REQUIRE_TOOL(apt, "apt");
    ASSERT_EQ(geteuid(), 0u) << "apt installs the package as root into a private root: run the tests as root";
    // What this machine has of warmtrace, to be the same at the end.
    auto host_state = [&] {
        ProcessResult q = run_process({"/usr/bin/dpkg-query", "-W", "-f=${Status} ${Version}", "warmtrace"}, {}, 30s);
        return q.out + "|" + std::to_string(fs::exists("/usr/local/bin/warmtrace")) +
               std::to_string(fs::exists("/usr/bin/warmtrace"));
    };
    const std::string host_before = host_state();
    TempDir parent;
    ASSERT_FALSE(parent.path.empty());
    fs::permissions(parent.path, fs::perms(0700));
    const fs::path clone = parent.path / "warmtrace";
    ProcessResult r = run_process({git, "clone", "--quiet", WARMTRACE_SOURCE_DIR, clone.string()}, {}, 120s);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    r = run_process({git, "-C", clone.string(), "log", "-1", "--format=%h %s"}, {}, 30s);
    std::cout << "fresh clone of " << r.out;

    // Without a display it says so, runs on a private Xvfb and writes a screenshot.
    r = run_process({(clone / "scripts/run").string()}, {{"DISPLAY", std::nullopt}}, 900s);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_NE(r.out.find("warmtrace: no DISPLAY; running on a private Xvfb"), std::string::npos) << describe(r);
    EXPECT_NE(r.out.find("screenshot: " + (clone / "warmtrace.png").string() + "\n"), std::string::npos)
        << describe(r);
    EXPECT_EQ(read_file(clone / "warmtrace.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    // Both of its builds with warnings as errors; of the tests the install's, which runs
    // lintian as nobody from under the 0700 directory.
    r = run_process({(clone / "scripts/test").string(), "-R", "^test_install$"}, {}, 1500s);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_NE(r.out.find("all tests passed\n"), std::string::npos) << describe(r);

    // The Install section verbatim, then what it installed, then the Uninstall section; its
    // build/ set up before as scripts/test once set up its own, which the section resets.
    r = run_process({CMAKE_COMMAND, "-S", clone.string(), "-B", (clone / "build").string(),
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DWARMTRACE_WERROR=ON", "-DWARMTRACE_TESTS=ON",
                     "-DWARMTRACE_BENCH=ON"},
                    {}, 120s);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const std::vector<std::string> install = readme_commands("## Install");
    ASSERT_EQ(install.size(), 5u) << ::testing::PrintToString(install);
    const std::vector<std::string> uninstall = readme_commands("## Uninstall");
    ASSERT_EQ(uninstall.size(), 2u) << ::testing::PrintToString(uninstall);
    // As root, with no sudo: a root-only Debian has none, and the lines must not need it.
    // apt remove's question is answered yes, as the reader would.
    std::string script = "set -euo pipefail\nexport CMAKE_BUILD_PARALLEL_LEVEL=6\n"
                         "sudo() { echo 'sudo used' >&2; exit 9; }\n"
                         "echo 'APT::Get::Assume-Yes \"true\";' >/tmp/assume-yes.conf\n"
                         "export APT_CONFIG=/tmp/assume-yes.conf\n"
                         "mkdir -p /usr/local/bin && touch /usr/local/bin/not-warmtrace\ncd '" +
                         clone.string() + "'\n";
    for (const std::string& line : install) script += "echo '+ " + line + "'\n" + line + "\n";
    script += R"sh(
echo "== installed"
/usr/local/bin/warmtrace --version
dpkg-query -W -f='${Status} ${Version}\n' warmtrace
/usr/bin/warmtrace --version
dpkg-query -L warmtrace | grep -c '^/usr/share/applications/org.warmtrace.warmtrace.desktop$'
)sh";
    script += "cd '" + clone.string() + "'\n";
    for (const std::string& line : uninstall) script += "echo '+ " + line + "'\n" + line + "\n";
    script += R"sh(
echo "== removed"
dpkg-query -W -f='${Status}\n' warmtrace 2>/dev/null | grep -q '^install ok installed$' || echo "no package"
test -e /usr/bin/warmtrace || echo "no binary"
test -e /usr/local/bin/warmtrace || echo "no local binary"
test -e /usr/local/share/doc/warmtrace || echo "no local documentation"
test -e /usr/local/bin/not-warmtrace && echo "the rest of /usr/local stays"
)sh";
    TempDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    r = run_in_private_root(script, scratch.path, clone, 1200s);
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const std::string version_line = std::string("warmtrace ") + warmtrace_version + "\n";
    const std::string installed = "== installed\n" + version_line + "install ok installed " + warmtrace_version +
                                  "\n" + version_line + "1\n";
    EXPECT_NE(r.out.find(installed), std::string::npos) << describe(r);
    EXPECT_NE(r.out.find("== removed\nno package\nno binary\nno local binary\nno local documentation\n"
                         "the rest of /usr/local stays\n"),
              std::string::npos)
        << describe(r);
    // The Release build warns of nothing: at -O3 GCC finds more than the tests' builds do.
    EXPECT_FALSE(std::regex_search(r.out + r.err, std::regex(":[0-9]+:[0-9]+: warning: "))) << describe(r);
    // The install built the program alone: no tests or benchmarks need their libraries.
    EXPECT_TRUE(fs::exists(clone / "build/monitor/warmtrace"));
    EXPECT_FALSE(fs::exists(clone / "build/tests/test_install"));
    EXPECT_FALSE(fs::exists(clone / "build/bench/bench_png"));
    const std::string cache = read_file(clone / "build/CMakeCache.txt");
    for (const char* setting : {"WARMTRACE_TESTS:BOOL=OFF\n", "WARMTRACE_BENCH:BOOL=OFF\n",
                                "WARMTRACE_WERROR:BOOL=OFF\n", "CMAKE_BUILD_TYPE:STRING=Release\n"})
        EXPECT_NE(cache.find(setting), std::string::npos) << setting;
    // Nothing reached this machine's own system.
    EXPECT_EQ(host_state(), host_before);
}
