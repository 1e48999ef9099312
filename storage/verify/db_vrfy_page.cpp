/*
 * verify/db_vrfy_page.cpp --
 *	Checks every access method's pages share: the common page check, the
 *	free page, the header of a data page, one entry of the item-offset
 *	array, the type of an off-page duplicate root, the generic meta
 *	header; and the overflow pages, one by one and as whole chains.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "verify/db_vrfy.h"

// Turns the magic number of a meta page into an access method. An unrecognized number is not an
// error here: it gives DB_UNKNOWN, which __db_vrfy_meta reports.
DBTYPE
__db_magic_to_type(uint32_t magic)
{
	switch (magic) {
	case DB_BTREEMAGIC:
		return (DB_BTREE);
	case DB_HASHMAGIC:
		return (DB_HASH);
	case DB_QAMMAGIC:
		return (DB_QUEUE);
	default:
		return (DB_UNKNOWN);
	}
}

// Checks the page's own number and type and records the type in the page's record, where
// __db_vrfy_dup_page_type and __db_vrfy_overflow_chain later read it without the page at hand. A
// wrong number does not end the check, so one run can report both faults.
int
__db_vrfy_bad_page(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	const uint8_t *p;
	uint32_t i;
	int isbad;

	env = dbp->env;
	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	pip->pgno = pgno;
	pip->flags &= ~PI_ZERO_PAGE;
	// A page other than the base meta page that carries PGNO_INVALID as its number is accepted
	// here and recorded as P_HASH, whatever type it holds. The flag is set first and dropped at
	// the first nonzero byte, so it stays only on a page that is zero throughout.
	if (pgno != PGNO_BASE_MD && PGNO(h) == PGNO_INVALID) {
		pip->flags |= PI_ZERO_PAGE;
		for (p = (const uint8_t *)h, i = 0; i < vdp->pgsize; ++i)
			if (p[i] != 0) {
				pip->flags &= ~PI_ZERO_PAGE;
				break;
			}
		pip->type = P_HASH;
		return (0);
	}
	if (PGNO(h) != pgno) {
		EPRINT(flags, (env, "Page %lu: bad page number %lu",
		    (unsigned long)pgno, (unsigned long)PGNO(h)));
		isbad = 1;
	}
	if (TYPE(h) != P_INVALID && (TYPE(h) < P_HASH_UNSORTED ||
	    TYPE(h) > P_HASH) && TYPE(h) != P_OLD_DUPLICATE) {
		EPRINT(flags, (env, "Page %lu: bad page type %lu",
		    (unsigned long)pgno, (unsigned long)TYPE(h)));
		isbad = 1;
	}
	// Recorded even when the type was just reported as bad, so that a later check of a page
	// pointing here compares against what was really found.
	pip->type = TYPE(h);
	return (isbad ? DB_VERIFY_BAD : 0);
}

// Records the link of a page on the free list. Both links are cleared first, so a next_pgno past
// the end of the file leaves 0 in the record and not a number someone might follow.
int
__db_vrfy_free_page(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	VRFY_PIREF pip;

	DB_RET(pip.get(vdp, pgno));
	pip->prev_pgno = pip->next_pgno = 0;
	// The test is an upper bound only, so page number 0, which ends the list, passes.
	if (!IS_VALID_PGNO(vdp, NEXT_PGNO(h))) {
		EPRINT(flags, (dbp->env, "Page %lu: invalid next_pgno %lu",
		    (unsigned long)pgno, (unsigned long)NEXT_PGNO(h)));
		return (DB_VERIFY_BAD);
	}
	pip->next_pgno = NEXT_PGNO(h);
	return (0);
}

/* The smallest entry of the type, with its index slot, in bytes. */
static uint32_t
__db_vrfy_min_entry(uint8_t type)
{
	switch (type) {
	case P_IBTREE:
		return (BINTERNAL_PSIZE(0) + 2);
	case P_RECNO_INTERNAL:
		return (RINTERNAL_SIZE + 2);
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		return (BLEAF_PSIZE(0) + 2);
	case P_HASH_UNSORTED:
	case P_HASH:
		return (4 + 2);
	// Types without an item array give 0, which makes the product in __db_vrfy_page_header 0 and
	// switches its entry-count test off for them.
	default:
		return (0);
	}
}

// Checks the header fields of a data page and copies them to its record. Faults are gathered in
// isbad, not returned at once, so the record is filled in even for a page that ends as
// DB_VERIFY_BAD.
int
__db_vrfy_page_header(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
    uint32_t pgno, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	uint8_t level, type;
	int isbad;

	env = dbp->env;
	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	type = TYPE(h);
	// Internal pages have neither link tested nor recorded; their records keep the values they
	// had.
	if (type != P_IBTREE && type != P_RECNO_INTERNAL) {
		if (!IS_VALID_PGNO(vdp, PREV_PGNO(h)) || PREV_PGNO(h) == pgno) {
			EPRINT(flags, (env, "Page %lu: invalid prev_pgno %lu",
			    (unsigned long)pgno, (unsigned long)PREV_PGNO(h)));
			isbad = 1;
		}
		if (!IS_VALID_PGNO(vdp, NEXT_PGNO(h)) || NEXT_PGNO(h) == pgno) {
			EPRINT(flags, (env, "Page %lu: invalid next_pgno %lu",
			    (unsigned long)pgno, (unsigned long)NEXT_PGNO(h)));
			isbad = 1;
		}
		// Stored even if just found out of range, so a user of the record must test a link again
		// before following it, as __db_vrfy_overflow_chain does with next_pgno.
		pip->prev_pgno = PREV_PGNO(h);
		pip->next_pgno = NEXT_PGNO(h);
	}
	// A coarse bound, since the product is halved. On a 4096-byte hash page the smallest entry
	// counts 6 bytes: 1365 entries give 4095 and pass, 1366 give 4098 and are refused. The exact
	// test, slot by slot, is __db_vrfy_item_offset.
	if ((__db_vrfy_min_entry(type) * (uint32_t)NUM_ENT(h)) / 2 >
	    vdp->pgsize) {
		EPRINT(flags, (env, "Page %lu: too many entries: %lu",
		    (unsigned long)pgno, (unsigned long)NUM_ENT(h)));
		isbad = 1;
	}
	// For an overflow page the count that matters is its reference count, which
	// __db_vrfy_overflow_header takes through OV_REF.
	if (type != P_OVERFLOW)
		pip->entries = NUM_ENT(h);
	level = h->level;
	// This relies on the numeric order of the page types, so a new type value must be placed with
	// this comparison in mind.
	if (type <= P_HASH_UNSORTED) {
		if (level != 0) {
			EPRINT(flags, (env,
			    "Page %lu: nonzero level %lu in non-btree database",
			    (unsigned long)pgno, (unsigned long)level));
			isbad = 1;
		}
	} else if (type == P_IBTREE || type == P_RECNO_INTERNAL) {
		if (level < LEAF_LEVEL + 1) {
			EPRINT(flags, (env, "Page %lu: bad btree level %lu",
			    (unsigned long)pgno, (unsigned long)level));
			isbad = 1;
		}
		pip->bt_level = level;
	} else if (type == P_LBTREE || type == P_RECNO_LEAF || type == P_DUP_LEAF) {
		if (level != LEAF_LEVEL) {
			EPRINT(flags, (env,
			    "Page %lu: btree leaf page has incorrect level %lu",
			    (unsigned long)pgno, (unsigned long)level));
			isbad = 1;
		}
	} else if (level != 0) {
		EPRINT(flags, (env,
		    "Page %lu: nonzero level %lu in non-btree database",
		    (unsigned long)pgno, (unsigned long)level));
		isbad = 1;
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

// Checks slot i of the index array and, with item_check, the B-tree item it points to. The array
// grows up from the page header while items lie above it; *himarkp carries the lowest item offset
// met so far from call to call, so the caller must keep the same variable for all slots of a page.
int
__db_vrfy_item_offset(DB *dbp, const PAGE *h, uint32_t pgno, uint32_t i,
    int item_check, uint32_t flags, uint32_t *himarkp, uint32_t *offsetp)
{
	ENV *env;
	const uint8_t *pg;
	uint32_t entry, len, offset, pgsize;
	uint16_t off16, len16;
	uint8_t type;

	env = dbp->env;
	pg = (const uint8_t *)h;
	pgsize = dbp->page_size;
	entry = P_OVERHEAD(dbp) + 2 * i;
	// The slot would lie inside item data. With a 26-byte header, slot 10 takes bytes 46 and 47;
	// if an earlier item began at 44, then 48 > 44 and the check stops. This result differs from
	// DB_VERIFY_BAD because further slots would be read from item bytes as well.
	if (entry + 2 > *himarkp) {
		EPRINT(flags, (env, "Page %lu: entries listing %lu overlaps data",
		    (unsigned long)pgno, (unsigned long)i));
		return (DB_VERIFY_STOP_PAGE);
	}
	memcpy(&off16, pg + entry, sizeof(off16));
	offset = off16;
	// An item must start beyond its own slot and before the page end. A refused offset leaves
	// *himarkp alone, so one wild value does not make the following slots look like overlaps.
	if (offset <= entry || offset >= pgsize) {
		EPRINT(flags, (env, "Page %lu: bad offset %lu at page index %lu",
		    (unsigned long)pgno, (unsigned long)offset,
		    (unsigned long)i));
		return (DB_VERIFY_BAD);
	}
	if (offset < *himarkp)
		*himarkp = offset;
	if (item_check) {
		if (offset % 4 != 0) {
			EPRINT(flags, (env,
			    "Page %lu: unaligned offset %lu at page index %lu",
			    (unsigned long)pgno, (unsigned long)offset,
			    (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		/* The head (length and type) must itself be on the page. */
		if (offset + BLEAF_HSIZE > pgsize) {
			EPRINT(flags, (env,
			    "Page %lu: item %lu extends past page boundary",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		type = B_TYPE(pg[offset + 2]);
		switch (type) {
		case B_ONPAGE:
			memcpy(&len16, pg + offset, sizeof(len16));
			len = len16;
			break;
		// Both kinds of reference have a fixed size, so no length is read from the page for them.
		case B_DUPREF:
		case B_OVFLREF:
			len = BOVFLREF_SIZE;
			break;
		default:
			EPRINT(flags, (env,
			    "Page %lu: item %lu of unrecognizable type",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		if (offset + len > pgsize) {
			EPRINT(flags, (env,
			    "Page %lu: item %lu extends past page boundary",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
	}
	// Set on success only; after any other result the caller's variable is untouched.
	if (offsetp != NULL)
		*offsetp = offset;
	return (0);
}

// Sorted duplicate sets are kept in B-tree pages, unsorted ones in recno pages, so the type of the
// root must agree with SUBTREE_DUPS_SORTED. The type comes from the record, which means
// __db_vrfy_bad_page must have seen the page before.
int
__db_vrfy_dup_page_type(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;

	env = dbp->env;
	DB_RET(pip.get(vdp, pgno));
	switch (pip->type) {
	case P_IBTREE:
	case P_DUP_LEAF:
		if (flags & SUBTREE_DUPS_SORTED)
			return (0);
		EPRINT(flags, (env,
		    "Page %lu: sorted duplicate set in unsorted-dup database",
		    (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	case P_RECNO_INTERNAL:
	case P_RECNO_LEAF:
		if (!(flags & SUBTREE_DUPS_SORTED))
			return (0);
		EPRINT(flags, (env,
		    "Page %lu: unsorted duplicate set in sorted-dup database",
		    (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	default:
		return (__db_vrfy_wrong_type(dbp, pip, pgno, "duplicate page",
		    "duplicate page", flags));
	}
}

/*
 * __db_vrfy_wrong_type --
 *	A page of another type where a page of kind what was expected, in a
 *	message whose subject is subject; a page found all zeroes is named
 *	as one.  DB_VERIFY_BAD.
 */
int
__db_vrfy_wrong_type(DB *dbp, const VRFY_PAGEINFO *pip, uint32_t pgno,
    const char *what, const char *subject, uint32_t flags)
{
	ENV *env;

	env = dbp->env;
	// Such a page is recorded as P_HASH, a type it does not carry, so the message prints 0 and not
	// the recorded type.
	if (pip->flags & PI_ZERO_PAGE) {
		EPRINT(flags, (env, "Page %lu: %s is of inappropriate type %lu",
		    (unsigned long)pgno, what, 0UL));
		EPRINT(flags, (env, "Page %lu: totally zeroed page",
		    (unsigned long)pgno));
	} else
		EPRINT(flags, (env, "Page %lu: %s of inappropriate type %lu",
		    (unsigned long)pgno, subject, (unsigned long)pip->type));
	return (DB_VERIFY_BAD);
}

// Checks the header common to all meta pages. The page type selects the expected access method and
// version range, and the magic number must then agree with it. Except for an unknown page type,
// faults are collected and the checks go on.
int
__db_vrfy_meta(DB *dbp, VRFY_STATE *vdp, const DB_META_HDR *meta,
    uint32_t pgno, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	DBTYPE mtype, want;
	uint32_t vmin, vmax;
	int isbad;

	env = dbp->env;
	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	switch (meta->type) {
	case P_BTREE_META:
		want = DB_BTREE;
		vmin = 8;
		vmax = 9;
		break;
	case P_HASH_META:
		want = DB_HASH;
		vmin = 7;
		vmax = 9;
		break;
	case P_QUEUE_META:
		want = DB_QUEUE;
		vmin = 3;
		vmax = 4;
		break;
	default:
		return (DB_VERIFY_BAD);
	}
	if ((mtype = __db_magic_to_type(meta->magic)) == DB_UNKNOWN) {
		EPRINT(flags, (env, "Page %lu: invalid magic number",
		    (unsigned long)pgno));
		isbad = 1;
	}
	// An unknown magic number fails this test too and so yields two messages.
	if (mtype != want) {
		EPRINT(flags, (env,
		    "Page %lu: magic number does not match database type",
		    (unsigned long)pgno));
		isbad = 1;
	}
	if (meta->version < vmin || meta->version > vmax) {
		EPRINT(flags, (env,
		    "Page %lu: unsupported database version %lu; extraneous errors may result",
		    (unsigned long)pgno, (unsigned long)meta->version));
		isbad = 1;
	}
	if (meta->pagesize != dbp->page_size) {
		EPRINT(flags, (env, "Page %lu: invalid pagesize %lu",
		    (unsigned long)pgno, (unsigned long)meta->pagesize));
		isbad = 1;
	}
	if (meta->metaflags != 0) {
		if (meta->metaflags & ~0x07) {
			EPRINT(flags, (env,
			    "Page %lu: bad meta-data flags value %#lx",
			    (unsigned long)pgno,
			    (unsigned long)meta->metaflags));
			isbad = 1;
		}
		// The known flags are recorded even when unknown bits came with them.
		if (meta->metaflags & DB_META_CHKSUM)
			pip->flags |= PI_CHECKSUMMED;
		if (meta->metaflags & DB_META_PART_RANGE)
			pip->flags |= PI_PART_RANGE;
		if (meta->metaflags & DB_META_PART_CALLBACK)
			pip->flags |= PI_PART_CALLBACK;
	}
	// The free list belongs to the file as a whole and hangs off the base meta page, so another
	// meta page must have none.
	if (pgno != PGNO_BASE_MD && meta->free != PGNO_INVALID) {
		EPRINT(flags, (env,
		    "Page %lu: nonempty free list on subdatabase metadata page",
		    (unsigned long)pgno));
		isbad = 1;
	}
	// An empty list takes neither branch: PGNO_INVALID is within range, and the record's free
	// field is left as it was.
	if (meta->free != PGNO_INVALID && IS_VALID_PGNO(vdp, meta->free))
		pip->free = meta->free;
	else if (!IS_VALID_PGNO(vdp, meta->free)) {
		EPRINT(flags, (env, "Page %lu: nonsensical free list pgno %lu",
		    (unsigned long)pgno, (unsigned long)meta->free));
		isbad = 1;
	}
	if (pgno == PGNO_BASE_MD && meta->last_pgno != vdp->last_pgno) {
		EPRINT(flags, (env,
		    "Page %lu: last_pgno is not correct: %lu != %lu",
		    (unsigned long)pgno, (unsigned long)meta->last_pgno,
		    (unsigned long)vdp->last_pgno));
		isbad = 1;
	}
	// Cleared for a bad page as well: the flag tells whether the header was gone through, not
	// whether it passed.
	pip->flags &= ~PI_PARTLY_CHECKED;
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * Overflow pages.
 */
int
__db_vrfy_overflow_header(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
    uint32_t pgno, uint32_t flags)
{
	VRFY_PIREF pip;
	int isbad, ret;

	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	// A bad header is only noted, because the chain walk needs the reference count and length
	// recorded below; any other failure ends the check.
	if ((ret = __db_vrfy_page_header(dbp, vdp, h, pgno, flags)) ==
	    DB_VERIFY_BAD)
		isbad = 1;
	else if (ret != 0)
		return (ret);
	pip->refcount = OV_REF(h);
	if (pip->refcount == 0) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: overflow page has zero reference count",
		    (unsigned long)pgno));
		isbad = 1;
	}
	pip->olen = OV_LEN(h);
	return (isbad ? DB_VERIFY_BAD : 0);
}

/*
 * __db_vrfy_overflow_chain --
 *	One chain as a whole.  The page set counts stop a chain that loops
 *	back on itself: a page met again is a page already counted.
 */
int
__db_vrfy_overflow_chain(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    uint32_t tlen, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	uint32_t next, refcount, remaining;
	int count, isbad;

	env = dbp->env;
	isbad = 0;
	// Counts down from the length the referring item claims and must be exactly 0 at the last
	// page. For 5000 bytes, pages of 4070 and 930 fit; 4070 and 900 leave 30; 4070 and 1000 wrap
	// around to a large value, which is reported too.
	remaining = tlen;
	if (!IS_VALID_PGNO(vdp, pgno))
		return (DB_VERIFY_BAD);
	// The walk reads records, not pages, so the pages of the chain must have been through
	// __db_vrfy_overflow_header first.
	DB_RET(pip.get(vdp, pgno));
	refcount = pip->refcount;
	if (pip->type != P_OVERFLOW) {
		EPRINT(flags, (env, "Page %lu: overflow page of invalid type %lu",
		    (unsigned long)pgno, (unsigned long)pip->type));
		return (DB_VERIFY_BAD);
	}
	if (pip->prev_pgno != PGNO_INVALID) {
		EPRINT(flags, (env,
		    "Page %lu: first page in overflow chain has a prev_pgno %lu",
		    (unsigned long)pgno, (unsigned long)pip->prev_pgno));
		isbad = 1;
	}
	for (;;) {
		// The count is taken before this visit is added, so 0 means the page is reached for the
		// first time.
		DB_RET(__db_vrfy_pgset_count_main(vdp, pgno, &count));
		if ((uint32_t)count > refcount) {
			EPRINT(flags, (env,
		    "Page %lu: encountered too many times in overflow traversal",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
		DB_RET(__db_vrfy_pgset_addref_main(vdp, pgno));
		// An overflow page may be reached from only one leaf or data item. Calls without this flag
		// neither set nor test the mark.
		if (flags & SUBTREE_OVERFLOW_FROM_LEAF) {
			if (pip->flags & PI_OVERFLOW_LEAF_SEEN) {
				EPRINT(flags, (env,
		    "Page %lu: overflow page linked twice from leaf or data page",
				    (unsigned long)pgno));
				return (DB_VERIFY_BAD);
			}
			pip->flags |= PI_OVERFLOW_LEAF_SEEN;
		}
		// An earlier visit already followed the links from here and summed the lengths.
		if (count != 0)
			break;
		remaining -= pip->olen;
		if (!(flags & DB_SALVAGE))
			__db_vrfy_progress(dbp, vdp);
		next = pip->next_pgno;
		if (next == PGNO_INVALID) {
			if (remaining != 0) {
				EPRINT(flags, (env,
				    "Page %lu: overflow item incomplete",
				    (unsigned long)pgno));
				isbad = 1;
			}
			break;
		}
		if (!IS_VALID_PGNO(vdp, next)) {
			EPRINT(flags, (env,
			    "Page %lu: bad next_pgno %lu on overflow page",
			    (unsigned long)pgno, (unsigned long)next));
			return (DB_VERIFY_BAD);
		}
		// Taking the next record gives back the current one, so anything needed from it, such as
		// next, must be copied before this point.
		DB_RET(pip.get(vdp, next));
		// This also exposes a loop, since a page has one prev_pgno. In a chain 5, 6, 7 and back to
		// 6, page 6 names 5 and not 7; isbad is set, and the next turn finds 6 already counted and
		// ends the walk.
		if (pip->prev_pgno != pgno) {
			EPRINT(flags, (env,
		    "Page %lu: bad prev_pgno %lu on overflow page (should be %lu)",
			    (unsigned long)next, (unsigned long)pip->prev_pgno,
			    (unsigned long)pgno));
			isbad = 1;
		}
		pgno = next;
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}
