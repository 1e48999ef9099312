# OpenSSL is the baseline the crypto benchmarks compare against.
find_package(OpenSSL REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE OpenSSL::Crypto)
