/*
 * db/page/db_meta.h --
 *	The header that starts every metadata page (page 0 of each file and
 *	the metadata page of each subdatabase), the magic numbers that name
 *	a file's access method, and the flags of the metadata checks
 *	(db/handle/db_meta.cpp).
 *
 *	Multi-byte fields are in the file's byte order; a magic that reads
 *	correctly only when byte-swapped marks a file of the other order
 *	(DB_AM_SWAP).  encrypt_alg, type, metaflags and uid are single bytes
 *	and never swapped.  The access methods' own fields follow at byte 72;
 *	every metadata layout keeps the initialisation vector at bytes
 *	476-491 and the checksum at bytes 492-511, and a checksum of a
 *	metadata page covers its first 512 bytes only.
 *
 *	A buffer read as a DB_META_HDR must be aligned for a 32-bit integer
 *	(buffer-pool pages and heap blocks are; a byte array on the stack is
 *	declared as the structure or aligned to it).
 */
#ifndef KDB_DB_DB_META_H
#define KDB_DB_DB_META_H

typedef struct __db_meta_hdr {
	DB_LSN	 lsn;			/* 00-07: LSN. */
	uint32_t pgno;			/* 08-11: This page's number. */
	uint32_t magic;			/* 12-15: Access method's magic. */
	uint32_t version;		/* 16-19: File-format version. */
	uint32_t pagesize;		/* 20-23: Page size of the file. */
	uint8_t	 encrypt_alg;		/*    24: 0, or the cipher's id. */
	uint8_t	 type;			/*    25: Page type (8, 9 or 10). */
	uint8_t	 metaflags;		/*    26: DB_META_* */
	uint8_t	 unused1;		/*    27 */
	uint32_t free;			/* 28-31: First page of the free list. */
	uint32_t last_pgno;		/* 32-35: Last page of the file. */
	uint32_t nparts;		/* 36-39: Number of partitions. */
	uint32_t key_count;		/* 40-43: Cached count of keys. */
	uint32_t record_count;		/* 44-47: Cached count of records. */
	uint32_t flags;			/* 48-51: Access method's flags. */
	uint8_t	 uid[DB_FILE_ID_SIZE];	/* 52-71: The file's unique id. */
} DB_META_HDR;

#ifdef __cplusplus
static_assert(sizeof(DB_META_HDR) == 72, "metadata header is 72 bytes");
static_assert(offsetof(DB_META_HDR, magic) == 12, "magic at byte 12");
static_assert(offsetof(DB_META_HDR, encrypt_alg) == 24, "alg at byte 24");
static_assert(offsetof(DB_META_HDR, flags) == 48, "flags at byte 48");
static_assert(offsetof(DB_META_HDR, uid) == 52, "uid at byte 52");
#endif

#define	DB_META_SIZE		512	/* What checksums and checks cover. */
#define	DB_META_CHKSUM_OFF	492	/* The metadata page's checksum. */

/* Magic numbers (the magic word, in the file's byte order). */
#define	DB_BTREEMAGIC		0x053162U	/* B-tree and recno. */
#define	DB_HASHMAGIC		0x061561U
#define	DB_QAMMAGIC		0x042253U
#define	DB_RENAMEMAGIC		0x030800U	/* A rename dummy. */

/* metaflags bits. */
#define	DB_META_CHKSUM		0x01	/* The file's pages carry checksums. */
#define	DB_META_PART_RANGE	0x02	/* Partitioned by key ranges. */
#define	DB_META_PART_CALLBACK	0x04	/* Partitioned by a callback. */

/* The B-tree header's flags word: the database is a recno. */
#define	BTM_RECNO		0x02

/* Flags of the metadata check. */
#define	META_CHECK_VERIFY	0x01	/* Verify the checksum, decrypt. */
#define	META_CHECK_NO_LSN	0x02	/* Skip the page-LSN test. */

/* Page number of a file's own metadata page. */
#define	PGNO_BASE_MD		0

#define	DB_META_SWAP32(v)	__builtin_bswap32((uint32_t)(v))

#endif /* !KDB_DB_DB_META_H */
