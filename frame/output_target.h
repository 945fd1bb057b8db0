// Resolving the path of an output file (the event log, the screenshot) the way a careful
// kernel would in a directory other users may write: one component at a time from open
// directories, no link or file of another user in a sticky world-writable directory used.
// Opens nothing for writing except a device or FIFO (the caller writes files its own way).
#pragma once
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Whether a process whose effective user is euid may follow a symbolic link owned by
// link_owner in a directory of dir_mode and dir_owner: the kernel's rule for protected
// links, applied whatever fs.protected_symlinks says. Not in a sticky, world-writable
// directory, or owned by the follower or by the directory's owner.
bool may_follow_link(uid_t euid, uid_t link_owner, mode_t dir_mode, uid_t dir_owner);

// The same rule for an existing file to be replaced or appended to (the kernel's
// protected_regular and protected_fifos): in a sticky, world-writable directory only a
// file of the writer or of the directory's owner.
bool may_write_existing(uid_t euid, uid_t file_owner, mode_t dir_mode, uid_t dir_owner);

// What path names: a regular file to replace or append to, a missing name to create
// (also the end of a dangling link, as editors do), a character device or FIFO to write
// in place, or anything else to refuse (a directory, a block device, a socket, more
// than 40 links, an unreadable path, a trailing '/'). Missing directories among path's
// own components are made (0777 before the umask), without following any link; those a
// link names are not. Every link on the way, directory links too, must pass
// may_follow_link, and an existing file may_write_existing; a device or FIFO is reached
// only through links owned by the process's effective user or by root (/dev/stdout is
// root's). A /proc link to something without a name (/dev/stdout on a pipe reads
// "pipe:[N]") is opened by the kernel and counts only when it leads to a FIFO or
// device; one to a deleted file is refused.
enum class OutputKind { refuse, create, replace, in_place };
struct OutputTarget {
    OutputKind kind = OutputKind::refuse;
    std::string path;    // the name finally reached, as the walk spelled it
    int dir_fd = -1;     // create, replace: the directory holding `name` (an O_PATH descriptor)
    std::string name;    // create, replace: the last component, in dir_fd
    int fd = -1;         // in_place: the device or FIFO, open for writing, non-blocking
    struct stat st {};   // replace, in_place: the file as it was found
    std::string reason;  // refuse: why, as a short text ("Is a directory", "a link of ...")
};
OutputTarget resolve_output_target(const std::string& path);
// Closes what a target holds.
void release_output_target(OutputTarget& target);

// Whether the file at path is the file st describes (same device and inode), followed
// as resolve_output_target would; false when path names nothing yet.
bool output_is_file(const std::string& path, const struct stat& st);
