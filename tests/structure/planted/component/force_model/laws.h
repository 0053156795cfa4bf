// A law header, as the planted include below finds it.
