# ICU serves these tests as an oracle for normalisation and case mapping; the
# library itself never links it.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(${TEST_TARGET} PRIVATE ICU::uc)
