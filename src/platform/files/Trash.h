// The freedesktop.org Trash: the home Trash ($XDG_DATA_HOME/Trash) and, for an
// item on another volume, that volume's .Trash-UID.
#pragma once

#include <cstdint>

// Moves the item whose native reference (a NUL-terminated path) is at source
// to the Trash, never across devices, with a .trashinfo record; a name taken
// in files/ or info/ becomes NAME.2.EXT, NAME.3.EXT, ..., and nothing there is
// replaced. Returns 0 when it was moved, else a Carbon status code (-43 for a
// missing item, -54 for a refused one, -50 for no item, -36 otherwise).
// Root moves nothing it does not own: an item of another user, or a folder
// holding one, is refused. A move that cannot be done makes no Trash folder.
// target receives nothing; options are the Carbon file-operation flags. This
// is "Carbon" / "FSMoveObjectToTrashSync" in the system-function table.
int32_t MoveObjectToTrash(const void* source, void* target, uint32_t options);

// False for a file system whose contents a reboot loses (tmpfs, ramfs; devtmpfs
// is one of them) or that the kernel makes up (proc, sysfs, cgroup...): no
// volume Trash is made there, and the move fails instead. type is statfs's f_type.
bool VolumeKeepsTrash(uint32_t type);
