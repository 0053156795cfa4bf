/* The byte order that musl's libm.h asks <endian.h> for, which mingw-w64 lacks: x86-64 is little
 * endian. */
#ifndef TRELVO1_MUSL_ENDIAN_H
#define TRELVO1_MUSL_ENDIAN_H
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN
#endif
