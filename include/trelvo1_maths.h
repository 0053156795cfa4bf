/* The portable maths library that the element's laws compute with: musl's pow, exp, log, sinh and
 * cosh, compiled by the build from Debian's source package for every target (the static library
 * trelvo1_maths, which every library of the component holds), under names of their own so that
 * nothing meets the platform's maths library. The same bits on every platform and CPU. For our
 * own benchmarks and accuracy checks; not exported from the DLL. Results as C's Annex F gives
 * them: NaN for a negative base to a non-integer power or a negative logarithm, +-inf on
 * overflow; no floating-point exception is relied on. */
#ifndef TRELVO1_MATHS_H
#define TRELVO1_MATHS_H

#ifdef __cplusplus
extern "C" {
#endif

double trelvo1_musl_pow(double x, double y);
double trelvo1_musl_exp(double x);
double trelvo1_musl_log(double x);
double trelvo1_musl_sinh(double x);
double trelvo1_musl_cosh(double x);

#ifdef __cplusplus
}
#endif

#endif
