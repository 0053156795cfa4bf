/* Included before every source of musl's libm that the build compiles: refuses the settings under
 * which the sources would compute other bits, and gives every name the objects define or declare
 * a prefix of its own, so that nothing meets the platform's maths library (glibc's headers even
 * declare some of the internal names, with other types). */
#ifndef TRELVO1_MUSL_BUILD_H
#define TRELVO1_MUSL_BUILD_H

#include <float.h>
#include <math.h>
#include <stdint.h>

/* pow and log take another path with a fused multiply-add, and fast-math may reorder anything. */
#if defined(__FP_FAST_FMA)
#error "the portable maths must be compiled without FMA instructions (no -mfma, no -march=native)"
#endif
#if defined(__FAST_MATH__)
#error "the portable maths must be compiled without -ffast-math"
#endif
/* double_t must be double: intermediate results rounded to double, not held in x87 registers. */
#if !defined(__FLT_EVAL_METHOD__) || __FLT_EVAL_METHOD__ != 0
#error "the portable maths must evaluate doubles as doubles (SSE2 or WebAssembly, not x87)"
#endif

#if defined(_WIN32)
#define hidden
#else
#define hidden __attribute__((__visibility__("hidden")))
#endif

/* The five the element calls, declared under their new names. */
#include "trelvo1_maths.h"
#define pow trelvo1_musl_pow
#define exp trelvo1_musl_exp
#define log trelvo1_musl_log
#define sinh trelvo1_musl_sinh
#define cosh trelvo1_musl_cosh
/* What they call. */
#define expm1 trelvo1_musl_expm1
double expm1(double);
#define __expo2 trelvo1_musl___expo2
#define __exp_data trelvo1_musl___exp_data
#define __pow_log_data trelvo1_musl___pow_log_data
#define __log_data trelvo1_musl___log_data
#define __math_xflow trelvo1_musl___math_xflow
#define __math_uflow trelvo1_musl___math_uflow
#define __math_oflow trelvo1_musl___math_oflow
#define __math_divzero trelvo1_musl___math_divzero
#define __math_invalid trelvo1_musl___math_invalid
/* What libm.h declares besides. */
#define __rem_pio2_large trelvo1_musl___rem_pio2_large
#define __rem_pio2 trelvo1_musl___rem_pio2
#define __sin trelvo1_musl___sin
#define __cos trelvo1_musl___cos
#define __tan trelvo1_musl___tan
#define __rem_pio2f trelvo1_musl___rem_pio2f
#define __sindf trelvo1_musl___sindf
#define __cosdf trelvo1_musl___cosdf
#define __tandf trelvo1_musl___tandf
#define __expo2f trelvo1_musl___expo2f
#define __rem_pio2l trelvo1_musl___rem_pio2l
#define __sinl trelvo1_musl___sinl
#define __cosl trelvo1_musl___cosl
#define __tanl trelvo1_musl___tanl
#define __polevll trelvo1_musl___polevll
#define __p1evll trelvo1_musl___p1evll
#define __signgam trelvo1_musl___signgam
#define __lgamma_r trelvo1_musl___lgamma_r
#define __lgammaf_r trelvo1_musl___lgammaf_r
#define __math_xflowf trelvo1_musl___math_xflowf
#define __math_uflowf trelvo1_musl___math_uflowf
#define __math_oflowf trelvo1_musl___math_oflowf
#define __math_divzerof trelvo1_musl___math_divzerof
#define __math_invalidf trelvo1_musl___math_invalidf
#define __math_invalidl trelvo1_musl___math_invalidl

#endif
