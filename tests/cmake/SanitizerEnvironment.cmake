# Read by ctest before it runs any test of this tree: a test run by `ctest` alone gets the sanitizer
# and GL settings scripts/test gives it (see the comments there), unless the environment already
# names them. Without them the leak check ran beside llvmpipe's rasteriser threads, which stay up
# until the process ends, and read the GL driver's dynamic thread-local blocks: its tracer then now
# and then crashed at a passing program's exit ("Tracer caught signal 11").
if(NOT DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0")
endif()
if(NOT DEFINED ENV{UBSAN_OPTIONS})
  set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
endif()
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} 0)
endif()
