# OpenSSL is the oracle of the differential tests; the library never links it.
find_package(OpenSSL REQUIRED)
target_link_libraries(${TEST_TARGET} PRIVATE OpenSSL::Crypto)
