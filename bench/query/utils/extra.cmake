# ICU is the baseline of the normalisation benchmark.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(${BENCH_TARGET} PRIVATE ICU::uc)
