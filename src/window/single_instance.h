#pragma once

// One Pendravex per desktop session. Each platform has its own
// single_instance_*.cpp: on Linux the session bus's name of the application
// id, with the desktop's door to the running program
// (org.freedesktop.Application); on Windows a named mutex.

// Whether this is the session's only Pendravex. If another already runs, it
// has been asked to bring its window forward, and this one must end before
// it opens anything of its own. Where the session cannot tell (no session
// bus), every launch counts as the only one.
bool claim_single_instance();
