// A header of the program's commands, as the planted includes below find it.
