/*
 * crypto/crypto_hw.cpp --
 *	Whether the AES and SHA-1 code may use the processor's AES-NI and SHA
 *	extensions.  The processor is asked once; the setting lets tests and
 *	benchmarks run the portable code on the same machine.
 */
#include "kdb_int.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct HwCaps {
	bool aes;
	bool sha;
};

HwCaps
probe()
{
	HwCaps caps = { false, false };
#if defined(__x86_64__) || defined(__i386__)
	unsigned int a, b, c, d;
	bool ssse3 = false, sse41 = false;

	if (__get_cpuid(1, &a, &b, &c, &d)) {
		ssse3 = (c & bit_SSSE3) != 0;
		sse41 = (c & bit_SSE4_1) != 0;
		caps.aes = (c & bit_AES) != 0;
	}
	if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
		caps.sha = (b & bit_SHA) != 0 && ssse3 && sse41;
#endif
	return caps;
}

const HwCaps &
caps()
{
	static const HwCaps c = probe();
	return c;
}

std::atomic<int> hw_on{ 1 };

} // namespace

extern "C" {

int
__db_crypto_hw_set(int on)
{
	return (hw_on.exchange(on ? 1 : 0));
}

int
__db_crypto_hw_aes(void)
{
	return (hw_on.load(std::memory_order_relaxed) && caps().aes);
}

int
__db_crypto_hw_sha(void)
{
	return (hw_on.load(std::memory_order_relaxed) && caps().sha);
}

} // extern "C"
