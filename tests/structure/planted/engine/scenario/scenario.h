// A scenario header, as the planted include below finds it.
