/* musl's table headers include <features.h>, which mingw-w64 lacks; what they take from it
 * (hidden) the build header defines. */
