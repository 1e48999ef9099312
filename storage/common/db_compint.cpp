/*
 * common/db_compint.cpp --
 *	The compressed integer: an unsigned 64-bit value in 1 to 9 bytes.
 *	The leading one-bits of the first byte give the length; each length
 *	covers a contiguous range of values and stores the distance from the
 *	start of its range, most significant byte first, so that the bytes
 *	are the same on every host.  First bytes 0xFC to 0xFF start no
 *	integer (the prefix compression uses 0xFC as a marker).
 */
#include "kdb_int.h"

/* The first value of each length, indexed by length - 1. */
static const uint64_t __db_cint_start[9] = {
	0ULL,
	0x80ULL,
	0x4080ULL,
	0x204080ULL,
	0x10204080ULL,
	0x810204080ULL,
	0x10810204080ULL,
	0x1010810204080ULL,
	0x101010810204080ULL,
};

/* The tag of the first byte, indexed by length - 1. */
static const uint8_t __db_cint_tag[9] = {
	0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xF9, 0xFA, 0xFB
};

/* Value bits of the first byte for lengths 2 to 5, indexed by length - 1. */
static const uint8_t __db_cint_mask[5] = { 0x7F, 0x3F, 0x1F, 0x0F, 0x07 };

/* The total length by first byte; 255 where no integer starts. */
static const uint8_t __db_cint_length[256] = {
#define	L16(n)	n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n
	L16(1), L16(1), L16(1), L16(1), L16(1), L16(1), L16(1), L16(1),
	L16(2), L16(2), L16(2), L16(2),
	L16(3), L16(3),
	L16(4),
	5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 8, 9, 255, 255, 255, 255
#undef L16
};

int
__db_compress_count_int(uint64_t i)
{
	int len;

	for (len = 1; len < 9 && i >= __db_cint_start[len]; ++len)
		;
	return (len);
}

int
__db_compress_int(uint8_t *buf, uint64_t i)
{
	uint64_t stored;
	int len, n;

	len = __db_compress_count_int(i);
	stored = i - __db_cint_start[len - 1];
	if (len == 1) {
		buf[0] = (uint8_t)stored;
		return (1);
	}
	/* The stored number big-endian over the bytes after the first. */
	for (n = len - 1; n >= 1; --n) {
		buf[n] = (uint8_t)(stored & 0xFF);
		stored >>= 8;
	}
	/* Lengths 2 to 5 keep its top bits in the first byte. */
	buf[0] = (uint8_t)(__db_cint_tag[len - 1] |
	    (len <= 5 ? (uint8_t)stored : 0));
	return (len);
}

int
__db_decompress_count_int(const uint8_t *buf)
{
	return (__db_cint_length[buf[0]]);
}

int
__db_decompress_int(const uint8_t *buf, uint64_t *ip)
{
	uint64_t v;
	int len, n;

	len = __db_cint_length[buf[0]];
	if (len == 255) {
		*ip = 0;
		return (len);
	}
	if (len == 1) {
		*ip = buf[0];
		return (1);
	}
	v = len <= 5 ? (uint64_t)(buf[0] & __db_cint_mask[len - 1]) : 0;
	for (n = 1; n < len; ++n)
		v = (v << 8) | buf[n];
	*ip = v + __db_cint_start[len - 1];
	return (len);
}

int
__db_decompress_int32(const uint8_t *buf, uint32_t *ip)
{
	uint64_t v;
	uint32_t w;
	int len;

	len = __db_cint_length[buf[0]];
	if (len <= 4) {
		(void)__db_decompress_int(buf, &v);
		*ip = (uint32_t)v;
	} else if (len == 5) {
		/* The value bits of the first byte do not reach 32 bits. */
		w = ((uint32_t)buf[1] << 24) | ((uint32_t)buf[2] << 16) |
		    ((uint32_t)buf[3] << 8) | (uint32_t)buf[4];
		*ip = w + (uint32_t)__db_cint_start[4];
	} else
		*ip = 0;
	return (len);
}
