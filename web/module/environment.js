// Imports of the module's C library for emscripten's 64-bit memory. The glue that Debian's
// emscripten ships takes some of their addresses and sizes for 32-bit numbers, while 64-bit memory
// hands them over as BigInt, and stops; these take their place.
mergeInto(LibraryManager.library, {
  // The module reads no environment variables, so it is given none.
  environ_sizes_get__sig: "ipp",
  environ_sizes_get: function (count, size) {
    HEAPU8.fill(0, Number(count), Number(count) + 8);
    HEAPU8.fill(0, Number(size), Number(size) + 8);
    return 0;
  },
  environ_get__sig: "ipp",
  environ_get: function (environ, buffer) {
    return 0;
  },
  // Gives back the destination, as memcpy does.
  emscripten_memcpy_big__sig: "pppp",
  emscripten_memcpy_big: function (to, from, count) {
    HEAPU8.copyWithin(Number(to), Number(from), Number(from) + Number(count));
    return to;
  },
  // Memory grows by at least half again, in whole pages of 64 KiB, up to 4 GiB.
  emscripten_resize_heap__sig: "ip",
  emscripten_resize_heap: function (requested) {
    var wanted = Number(requested);
    var old = HEAPU8.length;
    var limit = 4294967296;
    if (wanted > limit) return 0;
    var size = Math.min(limit, Math.max(wanted, Math.ceil(old * 1.5)));
    var pages = Math.ceil((size - old) / 65536);
    try {
      wasmMemory.grow(pages);
    } catch (e) {
      try {
        wasmMemory.grow(BigInt(pages)); // where 64-bit memories count pages in BigInt
      } catch (f) {
        return 0;
      }
    }
    updateGlobalBufferAndViews(wasmMemory.buffer);
    return 1;
  },
});
