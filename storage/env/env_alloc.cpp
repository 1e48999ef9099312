/*
 * env/env_alloc.cpp --
 *	The allocator inside every region.
 *
 *	In a shared region the bookkeeping lives in the region itself so that
 *	every process sees the same free space: a REGION_ALLOC_HEAD at the
 *	region's `addr', then chunks, each with a REGION_ALLOC_CHUNK header.
 *	Every chunk is on the address list (addrq); free chunks are also on
 *	one of DB_SIZE_Q_COUNT size lists (sizeq), longest first.  In a
 *	private environment each allocation is a separate heap block counted
 *	against the region's byte budget.  The allocator never grows a region.
 *
 *	Invariants of a shared region (all under the region's mtx_alloc):
 *	 1. The address list holds every chunk in address order; the chunks
 *	    tile the area after the head exactly.
 *	 2. A chunk is free iff its ulen is 0, and then it is on exactly the
 *	    size list of its length's class.
 *	 3. No two free chunks are adjacent: a free merges with its free
 *	    neighbours.
 *	 4. An allocated chunk has GUARD_BYTE right after its ulen user bytes;
 *	    ulen is at least 1 (a 0-byte request records 1).
 *
 *	The lists are doubly linked with self-relative offsets (see env.h).
 *	Here a list node is the link structure itself: a head's `first', or
 *	an element link's `next', is a forward link at offset 0 of its
 *	structure, and every offset is taken from the structure holding the
 *	field, so the lists work at any mapping address.
 */
#include "kdb_int.h"
#include "env/env_int.h"

#define	ALLOC_LIST_END		(-1)

/* Chunk header <-> user area, chunk <-> its size-list link. */
#define	CHUNK_HDR	sizeof(REGION_ALLOC_CHUNK)
#define	CHUNK_USER(c)	((uint8_t *)(c) + CHUNK_HDR)
#define	CHUNK_OF_SIZEQ(l)						\
	((REGION_ALLOC_CHUNK *)((uintptr_t)(l) -			\
	    offsetof(REGION_ALLOC_CHUNK, sizeq)))

/*
 * Private blocks: a header with the block's length and its links on the
 * region's list of live blocks, the user bytes, the guard byte.  The list
 * lets the region's detach free whatever its subsystems left, as a close
 * after a panic does.
 */
struct __priv_block {
	uint64_t len;
	struct __priv_block *prev, *next;
};
#define	PRIV_HDR	sizeof(struct __priv_block)

/* A forward link is the first int64 of a head or of an element link. */
static inline int64_t *
sh_fwd(void *node)
{
	return ((int64_t *)node);
}

/* On integers: a damaged offset is checked once it is an address. */
static inline ALLOC_SH_LINK *
sh_at(void *base, int64_t off)
{
	return ((ALLOC_SH_LINK *)((uintptr_t)base + (uintptr_t)off));
}

static inline int64_t
sh_diff(const void *to, const void *from)
{
	return ((int64_t)((const uint8_t *)to - (const uint8_t *)from));
}

static void
sh_init(ALLOC_SH_HEAD *head)
{
	head->first = ALLOC_LIST_END;
	head->last = 0;
}

static ALLOC_SH_LINK *
sh_first(ALLOC_SH_HEAD *head)
{
	return (head->first == ALLOC_LIST_END ? NULL : sh_at(head, head->first));
}

static ALLOC_SH_LINK *
sh_next(ALLOC_SH_LINK *elm)
{
	return (elm->next == ALLOC_LIST_END ? NULL : sh_at(elm, elm->next));
}

/* The element before elm, NULL when elm is first. */
static ALLOC_SH_LINK *
sh_prev(ALLOC_SH_HEAD *head, ALLOC_SH_LINK *elm)
{
	void *fl;

	fl = (void *)((uintptr_t)elm + (uintptr_t)elm->prev);
	return (fl == (void *)head ? NULL : (ALLOC_SH_LINK *)fl);
}

/* Insert elm after the node whose forward link is at fl. */
static void
sh_insert_after_node(ALLOC_SH_HEAD *head, void *fl, ALLOC_SH_LINK *elm)
{
	ALLOC_SH_LINK *nxt;
	int64_t old;

	old = *sh_fwd(fl);
	if (old == ALLOC_LIST_END) {
		elm->next = ALLOC_LIST_END;
		head->last = sh_diff(elm, head);
	} else {
		nxt = sh_at(fl, old);
		elm->next = sh_diff(nxt, elm);
		nxt->prev = sh_diff(elm, nxt);
	}
	*sh_fwd(fl) = sh_diff(elm, fl);
	elm->prev = sh_diff(fl, elm);
}

static void
sh_insert_tail(ALLOC_SH_HEAD *head, ALLOC_SH_LINK *elm)
{
	sh_insert_after_node(head, (uint8_t *)head + head->last, elm);
}

static void
sh_insert_before(ALLOC_SH_HEAD *head, ALLOC_SH_LINK *listelm,
    ALLOC_SH_LINK *elm)
{
	sh_insert_after_node(head, (uint8_t *)listelm + listelm->prev, elm);
}

static void
sh_remove(ALLOC_SH_HEAD *head, ALLOC_SH_LINK *elm)
{
	ALLOC_SH_LINK *nxt;
	void *fl;

	fl = (uint8_t *)elm + elm->prev;
	if (elm->next == ALLOC_LIST_END) {
		*sh_fwd(fl) = ALLOC_LIST_END;
		head->last = sh_diff(fl, head);
	} else {
		nxt = sh_at(elm, elm->next);
		*sh_fwd(fl) = sh_diff(nxt, fl);
		nxt->prev = sh_diff(fl, nxt);
	}
}

/* Size class of a chunk length or request total. */
static unsigned
__env_size_class(uint64_t len)
{
	unsigned i;

	for (i = 0; i < DB_SIZE_Q_COUNT; ++i)
		if (len <= ((uint64_t)1024 << i))
			return (i);
	return (DB_SIZE_Q_COUNT - 1);
}

/*
 * Damaged lists.  The lists of a shared region were written by other
 * processes, and a process that joined without recovery reads them from
 * the region's file as it finds it: a link is followed only to a chunk
 * inside this process's mapping, 8-byte aligned, whose length stays inside
 * too, and a walk gives up once it has met more chunks than the region
 * holds.  A bad link panics the environment (only recovery rebuilds it).
 */
static inline uint64_t
__env_alloc_span(const REGINFO *infop)
{
	uint64_t size;

	/* The primary region's allocator starts after its REGENV. */
	size = infop->mapped.size;
	if (infop->type == REGION_TYPE_ENV)
		size = size < sizeof(REGENV) ? 0 : size - sizeof(REGENV);
	return (size);
}

static int
__env_chunk_bad(const REGINFO *infop, const void *p)
{
	const REGION_ALLOC_CHUNK *elp;
	uint64_t off, size;

	elp = (const REGION_ALLOC_CHUNK *)p;
	size = __env_alloc_span(infop);
	off = (uint64_t)((const uint8_t *)p - (const uint8_t *)infop->addr);
	return (off < sizeof(REGION_ALLOC_HEAD) || size < CHUNK_HDR ||
	    off > size - CHUNK_HDR || (off & 7) != 0 ||
	    elp->len < CHUNK_HDR || elp->len > size - off);
}

/*
 * A link at *l of a list leads to its head h, to a sound chunk, or (h NULL,
 * a size list: the first free chunk sits on the last list whatever its
 * length) to one of the size lists' heads.
 */
static int
__env_link_bad(const REGINFO *infop, const void *h, const ALLOC_SH_LINK *l,
    int64_t off, size_t field)
{
	const REGION_ALLOC_HEAD *head;
	const uint8_t *to;
	uintptr_t d;

	if (off == ALLOC_LIST_END)
		return (0);
	to = (const uint8_t *)((uintptr_t)l + (uintptr_t)off);
	if (to == (const uint8_t *)h)
		return (0);
	if (h == NULL) {
		head = (const REGION_ALLOC_HEAD *)infop->addr;
		d = (uintptr_t)to - (uintptr_t)&head->sizeq[0];
		if (d < sizeof(head->sizeq) && d % sizeof(ALLOC_SH_HEAD) == 0)
			return (0);
	}
	return (__env_chunk_bad(infop, (const void *)((uintptr_t)to - field)));
}

/* Whether elp's links (and its size-list links when free) are sound. */
static int
__env_chunk_links_bad(const REGINFO *infop, REGION_ALLOC_HEAD *head,
    const REGION_ALLOC_CHUNK *elp)
{
	if (__env_chunk_bad(infop, elp) ||
	    __env_link_bad(infop, &head->addrq, &elp->addrq,
	    elp->addrq.next, 0) ||
	    __env_link_bad(infop, &head->addrq, &elp->addrq,
	    elp->addrq.prev, 0))
		return (1);
	if (elp->ulen != 0)
		return (elp->ulen > elp->len - CHUNK_HDR - 1);
	return (__env_link_bad(infop, NULL, &elp->sizeq, elp->sizeq.next,
	    offsetof(REGION_ALLOC_CHUNK, sizeq)) ||
	    __env_link_bad(infop, NULL, &elp->sizeq, elp->sizeq.prev,
	    offsetof(REGION_ALLOC_CHUNK, sizeq)));
}

/* The most chunks a walk of one of the region's lists can meet. */
static uint64_t
__env_chunk_max(const REGINFO *infop)
{
	return (__env_alloc_span(infop) / CHUNK_HDR + 1);
}

/* Report damaged lists of the region: DB_RUNRECOVERY. */
static int __attribute__((cold, noinline))
__env_alloc_damaged(REGINFO *infop)
{
	__db_errx(infop->env,
	    "%s: region damaged: the allocator's lists lead outside the region",
	    infop->name == NULL ? "region" : infop->name);
	return (__env_panic(infop->env, DB_RUNRECOVERY));
}

/*
 * __env_region_size_insert --
 *	Put a free chunk on its size list, after every longer chunk, so that
 *	among equal lengths the newest free chunk comes first.  The place is
 *	searched from whichever end of the list the chunk's length is nearer
 *	to; both walks find the same place.
 */
static int
__env_region_size_insert(REGINFO *infop, REGION_ALLOC_HEAD *head,
    REGION_ALLOC_CHUNK *elp)
{
	ALLOC_SH_HEAD *q;
	ALLOC_SH_LINK *l, *first, *last;
	uint64_t flen, llen, max, n;
	const size_t field = offsetof(REGION_ALLOC_CHUNK, sizeq);

	q = &head->sizeq[__env_size_class(elp->len)];
	if ((first = sh_first(q)) == NULL) {
		sh_insert_tail(q, &elp->sizeq);
		return (0);
	}
	last = (ALLOC_SH_LINK *)((uint8_t *)q + q->last);
	if (__env_chunk_bad(infop, CHUNK_OF_SIZEQ(first)) ||
	    __env_chunk_bad(infop, CHUNK_OF_SIZEQ(last)))
		return (__env_alloc_damaged(infop));
	flen = CHUNK_OF_SIZEQ(first)->len;
	llen = CHUNK_OF_SIZEQ(last)->len;
	max = __env_chunk_max(infop);
	n = 0;

	if (flen > elp->len && elp->len - llen < flen - elp->len) {
		/* From the tail: past every chunk not longer than this one. */
		for (l = last; l != NULL && CHUNK_OF_SIZEQ(l)->len <= elp->len;
		    l = sh_prev(q, l))
			if (++n > max || __env_link_bad(infop, q, l, l->prev,
			    field) || __env_link_bad(infop, q, l, l->next,
			    field))
				return (__env_alloc_damaged(infop));
		/* l is longer: insert after it (l is never NULL here). */
		sh_insert_after_node(q, l, &elp->sizeq);
		return (0);
	}
	for (l = first; l != NULL; l = sh_next(l)) {
		if (++n > max || __env_link_bad(infop, q, l, l->next, field) ||
		    __env_link_bad(infop, q, l, l->prev, field))
			return (__env_alloc_damaged(infop));
		if (CHUNK_OF_SIZEQ(l)->len <= elp->len)
			break;
	}
	if (l == NULL)
		sh_insert_tail(q, &elp->sizeq);
	else
		sh_insert_before(q, l, &elp->sizeq);
	return (0);
}

static void
__env_region_size_remove(REGION_ALLOC_HEAD *head, REGION_ALLOC_CHUNK *elp)
{
	sh_remove(&head->sizeq[__env_size_class(elp->len)], &elp->sizeq);
}

/*
 * __env_region_alloc_init --
 *	Lay out the head and one free chunk over `size' bytes at addr.
 */
void
__env_region_alloc_init(REGINFO *infop, size_t size)
{
	REGION_ALLOC_HEAD *head;
	REGION_ALLOC_CHUNK *elp;
	unsigned i;

	if (F_ISSET(infop->env, ENV_PRIVATE))
		return;

	head = (REGION_ALLOC_HEAD *)infop->addr;
	memset(head, 0, sizeof(*head));
	sh_init(&head->addrq);
	for (i = 0; i < DB_SIZE_Q_COUNT; ++i)
		sh_init(&head->sizeq[i]);

	elp = (REGION_ALLOC_CHUNK *)(head + 1);
	elp->len = size - sizeof(*head);
	elp->ulen = 0;
	sh_insert_tail(&head->addrq, &elp->addrq);
	sh_insert_tail(&head->sizeq[DB_SIZE_Q_COUNT - 1], &elp->sizeq);
}

size_t
__env_region_alloc_overhead(ENV *env)
{
	(void)env;
	return (CHUNK_HDR);
}

/* Region space one request of n bytes takes: header, bytes, guard. */
size_t
__env_region_alloc_size(size_t n)
{
	return ((n + CHUNK_HDR + 1 + 7) & ~(size_t)7);
}

/*
 * __env_region_alloc --
 *	Allocate n user bytes from the region.  The caller holds the region's
 *	mtx_alloc.
 */
int
__env_region_alloc(REGINFO *infop, size_t n, void *retp)
{
	REGION_ALLOC_HEAD *head;
	REGION_ALLOC_CHUNK *elp, *frag, *cand;
	ALLOC_SH_LINK *l;
	ENV *env;
	uint64_t total;
	uint32_t examined;
	uint8_t *p;
	unsigned i;
	int ret;

	env = infop->env;
	*(void **)retp = NULL;

	if (F_ISSET(env, ENV_PRIVATE)) {
		uint64_t l64;
		size_t len;

		if (infop->allocated >= infop->max_alloc)
			return (ENOMEM);
		len = PRIV_HDR + n + 1;
		struct __priv_block *b;

		if ((ret = __os_malloc(env, len, &p)) != 0)
			return (ret);
		l64 = len;
		b = (struct __priv_block *)p;
		b->len = l64;
		b->prev = NULL;
		if ((b->next = infop->priv_blocks) != NULL)
			b->next->prev = b;
		infop->priv_blocks = b;
		p[len - 1] = GUARD_BYTE;
		infop->allocated += len;
		*(void **)retp = p + PRIV_HDR;
		return (0);
	}

	DB_ASSERT(env, MUTEX_IS_OWNED(env, infop->mtx_alloc));
	head = (REGION_ALLOC_HEAD *)infop->addr;

	total = __env_region_alloc_size(n);
	i = __env_size_class(total);
	++head->pow2_size[i];

	/*
	 * Each size list is sorted longest first: walk it while chunks are
	 * long enough, keeping the last (smallest) fit, and stop early at a
	 * chunk within DB_ALLOC_SPLIT bytes of the request.
	 */
	cand = NULL;
	examined = 0;
	for (; i < DB_SIZE_Q_COUNT && cand == NULL; ++i)
		for (l = sh_first(&head->sizeq[i]); l != NULL; l = sh_next(l)) {
			elp = CHUNK_OF_SIZEQ(l);
			if ((++examined > 1024 &&
			    examined > __env_chunk_max(infop)) ||
			    __env_chunk_bad(infop, elp) || elp->ulen != 0 ||
			    __env_link_bad(infop, &head->sizeq[i], l, l->next,
			    offsetof(REGION_ALLOC_CHUNK, sizeq)))
				return (__env_alloc_damaged(infop));
			if (elp->len < total)
				break;
			cand = elp;
			if (elp->len - total <= DB_ALLOC_SPLIT)
				break;
		}
	if (examined > head->longest)
		head->longest = examined;
	if (cand == NULL) {
		++head->failure;
		return (ENOMEM);
	}
	if (__env_chunk_links_bad(infop, head, cand))
		return (__env_alloc_damaged(infop));
	++head->success;

	__env_region_size_remove(head, cand);
	if (cand->len - total > DB_ALLOC_SPLIT) {
		frag = (REGION_ALLOC_CHUNK *)((uint8_t *)cand + total);
		frag->len = cand->len - total;
		frag->ulen = 0;
		cand->len = total;
		sh_insert_after_node(&head->addrq, &cand->addrq, &frag->addrq);
		if ((ret = __env_region_size_insert(infop, head, frag)) != 0)
			return (ret);
	}

	/*
	 * ulen 0 marks a free chunk, so a 0-byte block records one user
	 * byte: otherwise its neighbours would merge it away while it is in
	 * use.  The chunk is the same size either way.
	 */
	cand->ulen = n == 0 ? 1 : n;
	p = CHUNK_USER(cand);
	p[cand->ulen] = GUARD_BYTE;
	*(void **)retp = p;
	return (0);
}

/*
 * __env_region_alloc_audit --
 *	An allocation of n bytes from region infop failed for want of room
 *	where the caller knows the region was sized to hold it: walk every
 *	chunk by address.  A chunk outside the region, or a free chunk long
 *	enough that the size lists did not offer, is damage: reported, the
 *	environment panics, DB_RUNRECOVERY.  Otherwise ENOMEM, the region is
 *	full.  The caller holds the region's mtx_alloc; not a hot path.
 */
int
__env_region_alloc_audit(REGINFO *infop, size_t n)
{
	REGION_ALLOC_HEAD *head;
	REGION_ALLOC_CHUNK *elp;
	ALLOC_SH_LINK *l;
	uint64_t count, max, total;
	uint8_t *at;

	if (F_ISSET(infop->env, ENV_PRIVATE))
		return (ENOMEM);
	DB_DEBUG_ASSERT(infop->env,
	    MUTEX_IS_OWNED(infop->env, infop->mtx_alloc));
	head = (REGION_ALLOC_HEAD *)infop->addr;
	total = __env_region_alloc_size(n);
	max = __env_chunk_max(infop);
	count = 0;
	/* The chunks tile the area after the head, in address order. */
	at = (uint8_t *)(head + 1);
	for (l = sh_first(&head->addrq); l != NULL; l = sh_next(l)) {
		elp = (REGION_ALLOC_CHUNK *)l;
		if (++count > max || (uint8_t *)elp != at ||
		    __env_chunk_bad(infop, elp) ||
		    __env_link_bad(infop, &head->addrq, l, l->next, 0))
			return (__env_alloc_damaged(infop));
		at += elp->len;
		if (elp->ulen == 0 && elp->len >= total) {
			__db_errx(infop->env,
			    "%s: region damaged: a free chunk is missing from the allocator's lists",
			    infop->name == NULL ? "region" : infop->name);
			return (__env_panic(infop->env, DB_RUNRECOVERY));
		}
	}
	return (ENOMEM);
}

/*
 * __env_region_free_private --
 *	Free every block of a private region still live: its detach runs
 *	this last, so that what a close after a panic left is not lost.
 */
void
__env_region_free_private(REGINFO *infop)
{
	struct __priv_block *b;

	while ((b = infop->priv_blocks) != NULL) {
		infop->priv_blocks = b->next;
		infop->allocated -= (size_t)b->len;
		__os_free(infop->env, b);
	}
}

/*
 * __env_region_free --
 *	Free a block from __env_region_alloc, merging it with free neighbours.
 *	The caller holds the region's mtx_alloc.
 */
void
__env_region_free(REGINFO *infop, void *ptr)
{
	REGION_ALLOC_HEAD *head;
	REGION_ALLOC_CHUNK *elp, *tp;
	ALLOC_SH_LINK *l;
	ENV *env;
	uint8_t *p;

	env = infop->env;
	p = (uint8_t *)ptr;

	if (F_ISSET(env, ENV_PRIVATE)) {
		uint64_t len;

		struct __priv_block *b;

		p -= PRIV_HDR;
		b = (struct __priv_block *)p;
		len = b->len;
		if (b->prev != NULL)
			b->prev->next = b->next;
		else
			infop->priv_blocks = b->next;
		if (b->next != NULL)
			b->next->prev = b->prev;
		infop->allocated -= (size_t)len;
		DB_ASSERT(env, p[len - 1] == GUARD_BYTE);
		memset(p, FREED_BYTE, (size_t)len);
		__os_free(env, p);
		return;
	}

	DB_ASSERT(env, MUTEX_IS_OWNED(env, infop->mtx_alloc));
	head = (REGION_ALLOC_HEAD *)infop->addr;
	elp = (REGION_ALLOC_CHUNK *)(p - CHUNK_HDR);
	if (__env_chunk_links_bad(infop, head, elp) || elp->ulen == 0) {
		(void)__env_alloc_damaged(infop);
		return;
	}
	++head->freed;
	DB_ASSERT(env, p[elp->ulen] == GUARD_BYTE);
	memset(p, FREED_BYTE, (size_t)(elp->len - CHUNK_HDR));
	elp->ulen = 0;

	/* Merge with a free chunk that ends where this one starts. */
	if ((l = sh_prev(&head->addrq, &elp->addrq)) != NULL) {
		tp = (REGION_ALLOC_CHUNK *)l;
		if (__env_chunk_links_bad(infop, head, tp)) {
			(void)__env_alloc_damaged(infop);
			return;
		}
		if (tp->ulen == 0 && (uint8_t *)tp + tp->len == (uint8_t *)elp) {
			sh_remove(&head->addrq, &elp->addrq);
			__env_region_size_remove(head, tp);
			tp->len += elp->len;
			memset(elp, FREED_BYTE, CHUNK_HDR);
			elp = tp;
		}
	}

	/* Merge with a free chunk that starts where this one ends. */
	if ((l = sh_next(&elp->addrq)) != NULL) {
		tp = (REGION_ALLOC_CHUNK *)l;
		if (__env_chunk_links_bad(infop, head, tp)) {
			(void)__env_alloc_damaged(infop);
			return;
		}
		if (tp->ulen == 0 &&
		    (uint8_t *)elp + elp->len == (uint8_t *)tp) {
			sh_remove(&head->addrq, &tp->addrq);
			__env_region_size_remove(head, tp);
			elp->len += tp->len;
			memset(tp, FREED_BYTE, CHUNK_HDR);
		}
	}

	(void)__env_region_size_insert(infop, head, elp);
}

/*
 * __env_region_alloc_stats_print --
 *	Print the allocator's counters; with DB_STAT_EVERYTHING the requests
 *	per size class too.
 */
void
__env_region_alloc_stats_print(REGINFO *infop, uint32_t flags)
{
	REGION_ALLOC_HEAD *head;
	ENV *env;
	unsigned i;

	env = infop->env;
	if (F_ISSET(env, ENV_PRIVATE))
		return;
	head = (REGION_ALLOC_HEAD *)infop->addr;
	__db_msg(env,
	    "Region allocations: %lu allocations, %lu failures, %lu frees, %lu longest",
	    (unsigned long)head->success, (unsigned long)head->failure,
	    (unsigned long)head->freed, (unsigned long)head->longest);
	if (!LF_ISSET(DB_STAT_EVERYTHING))
		return;
	__db_msg(env, "%s", "Allocations by power-of-two sizes:");
	for (i = 0; i < DB_SIZE_Q_COUNT; ++i)
		__db_msg(env, "%3dKB\t%lu", 1 << i,
		    (unsigned long)head->pow2_size[i]);
}
