// Test bed: a shared /tmp (a fresh tmpfs, mode 1777, root's) that exists only in a private
// mount namespace, and code run as other users there, for links planted by someone else.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>

inline constexpr uid_t nobody_uid = 65534;  // "another user"
inline constexpr uid_t plain_uid = 4242;    // an unprivileged user with no name

// Runs body in a forked child with a mount namespace of its own (private propagation),
// where body may mount what it likes. Needs root, to become other users there. True with
// body's text in *out, or false with what went wrong (also when not root) in *out.
bool in_private_mounts(const std::function<std::string()>& body, std::string* out);

// In such a child: a fresh tmpfs over /tmp, mode 1777 and owned by root; "" or what failed.
std::string mount_shared_tmp();
// Takes the latest one away again (lazily, so open descriptors do not keep it).
void unmount_shared_tmp();

// Runs body in a forked child whose real, effective and saved user and group ids are
// uid (no supplementary groups), or as the caller when uid is its own. Body's result
// is the child's exit status; -1 when the child could not switch or died by a signal.
int run_as(uid_t uid, const std::function<int()>& body);
