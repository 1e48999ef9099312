/*
 * lock/lock_list.cpp --
 *	Lock lists: the compact encoding of the objects a locker holds write
 *	locks on, carried by commit and prepare log records and re-acquired
 *	from them by recovery and by replication clients.
 *
 *	Format (every integer little-endian, every field at a multiple of
 *	four bytes from the start):
 *
 *	  off  size   field
 *	    0     4   G, the number of groups
 *	    4   ...   G groups:
 *		  2   P, the number of further page numbers (0-65535)
 *		  2   S, the object's size
 *		  S   the object; for a 28-byte page/record/handle object its
 *		      first four bytes are the group's first page number
 *		0-3   padding to a multiple of four (absent after the last
 *		      group of a list when that group has no page numbers)
 *		4*P   further page numbers: the same object with each in
 *		      place of the first four bytes
 *
 *	Lists come from log records and from other sites, so the reader
 *	checks every count and length against the bytes it was given: a
 *	damaged list is an error, never a read past the buffer.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

#define	LOCK_LIST_ALIGN(n)	(((n) + 3) & ~(size_t)3)
#define	LOCK_LIST_MAXPAGES	65535

static void
__lock_list_put32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

static void
__lock_list_put16(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
}

static uint32_t
__lock_list_get32(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static uint32_t
__lock_list_get16(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8);
}

/* Type and file id of a 28-byte object. */
static uint32_t
__lock_list_type(const DBT *d)
{
	uint32_t type;

	memcpy(&type, (uint8_t *)d->data + 24, sizeof(type));
	return (type);
}

int
__lock_list_sort_compare(const void *a, const void *b)
{
	const DBT *d1, *d2;
	uint32_t t1, t2;

	d1 = (const DBT *)a;
	d2 = (const DBT *)b;
	if (d1->size == sizeof(DB_LOCK_ILOCK) &&
	    d2->size == sizeof(DB_LOCK_ILOCK)) {
		t1 = __lock_list_type(d1);
		t2 = __lock_list_type(d2);
		if (t1 != t2)
			return (t1 < t2 ? -1 : 1);
		return (memcmp((uint8_t *)d1->data + 4,
		    (uint8_t *)d2->data + 4, DB_FILE_ID_LEN));
	}
	if (d1->size == sizeof(DB_LOCK_ILOCK))
		return (-1);
	if (d2->size == sizeof(DB_LOCK_ILOCK))
		return (1);
	return (d1->size < d2->size ? -1 : d1->size > d2->size ? 1 : 0);
}

/* Whether d joins the group that first opened. */
static int
__lock_list_same_group(const DBT *first, const DBT *d)
{
	return (d->size == sizeof(DB_LOCK_ILOCK) &&
	    __lock_list_type(first) == __lock_list_type(d) &&
	    memcmp((uint8_t *)first->data + 4,
	    (uint8_t *)d->data + 4, DB_FILE_ID_LEN) == 0);
}

/*
 * __lock_list_encode --
 *	Replace the array of count object items held by list with the
 *	encoded lock list.  The items' ulen fields count the pages of each
 *	group's first item.
 */
int
__lock_list_encode(ENV *env, DBT *list, uint32_t count)
{
	DBT *obj, *first;
	uint8_t *buf, *p;
	size_t len;
	uint32_t i, j, ngroups;
	int grouping, ret;

	if (list->size == 0 || count == 0)
		return (0);
	obj = (DBT *)list->data;

	if (count > 2)
		qsort(obj, count, sizeof(DBT), __lock_list_sort_compare);

	/* Form groups: ulen of a group's first item counts its pages. */
	ngroups = 0;
	first = NULL;
	grouping = obj[0].size == sizeof(DB_LOCK_ILOCK);
	for (i = 0; i < count; ++i) {
		obj[i].ulen = 0;
		if (grouping && obj[i].size != sizeof(DB_LOCK_ILOCK))
			grouping = 0;
		if (grouping && first != NULL &&
		    first->ulen < LOCK_LIST_MAXPAGES &&
		    __lock_list_same_group(first, &obj[i])) {
			++first->ulen;
			obj[i].ulen = UINT32_MAX;	/* Member, not a head. */
			continue;
		}
		first = &obj[i];
		++ngroups;
	}

	if (count == 1)
		len = 8 + obj[0].size;
	else {
		len = 4;
		for (i = 0; i < count; ++i)
			if (obj[i].ulen != UINT32_MAX)
				len += 4 + LOCK_LIST_ALIGN(obj[i].size) +
				    4 * (size_t)obj[i].ulen;
	}
	if ((ret = __os_calloc(env, 1, len, &buf)) != 0)
		return (ret);

	p = buf;
	__lock_list_put32(p, ngroups);
	p += 4;
	for (i = 0; i < count; ++i) {
		if (obj[i].ulen == UINT32_MAX)
			continue;
		__lock_list_put16(p, obj[i].ulen);
		__lock_list_put16(p + 2, obj[i].size);
		memcpy(p + 4, obj[i].data, obj[i].size);
		p += 4 + (count == 1 ? obj[i].size : LOCK_LIST_ALIGN(obj[i].size));
		for (j = i + 1; j < count && obj[i].ulen != 0 &&
		    obj[j].ulen == UINT32_MAX; ++j) {
			uint32_t pgno;

			memcpy(&pgno, obj[j].data, sizeof(pgno));
			__lock_list_put32(p, pgno);
			p += 4;
		}
	}
	DB_ASSERT(env, (size_t)(p - buf) == len);

	__os_free(env, list->data);
	list->data = buf;
	list->size = (uint32_t)len;
	return (0);
}

/*
 * The next group of a list: P, S and the object, with the offset of the
 * group after it.  EINVAL when the group does not fit in the list; the
 * last group may end right after its object when it has no pages.
 */
static int
__lock_list_group(ENV *env, const uint8_t *buf, size_t size, size_t off,
    int last, uint32_t *np, uint32_t *sp, size_t *pagesp, size_t *nextp)
{
	uint32_t npages, osize;
	size_t end;

	if (size - off < 4)
		goto bad;
	npages = __lock_list_get16(buf + off);
	osize = __lock_list_get16(buf + off + 2);
	if (size - off - 4 < osize)
		goto bad;
	if (npages != 0 && osize < sizeof(uint32_t))
		goto bad;
	end = off + 4 + osize;
	if (!last || npages != 0 || size - end >= 4 ||
	    LOCK_LIST_ALIGN(end) <= size)
		end = LOCK_LIST_ALIGN(end);
	if (end > size || (size - end) / 4 < npages)
		goto bad;
	*np = npages;
	*sp = osize;
	*pagesp = end;
	*nextp = end + 4 * (size_t)npages;
	return (0);

bad:	__db_errx(env, "Lock list is damaged at byte %lu", (unsigned long)off);
	return (EINVAL);
}

/* Check a whole list before it is used; returns the group count. */
static int
__lock_list_check(ENV *env, const uint8_t *buf, size_t size, uint32_t *gp)
{
	size_t off, pages, next;
	uint32_t g, i, npages, osize;
	int ret;

	if (size < 4) {
		__db_errx(env, "Lock list is damaged at byte %lu", 0UL);
		return (EINVAL);
	}
	g = __lock_list_get32(buf);
	for (off = 4, i = 0; i < g; ++i, off = next)
		if ((ret = __lock_list_group(env, buf, size, off,
		    i + 1 == g, &npages, &osize, &pages, &next)) != 0)
			return (ret);
	if (off != size && LOCK_LIST_ALIGN(off) != size) {
		__db_errx(env,
		    "Lock list is damaged at byte %lu", (unsigned long)off);
		return (EINVAL);
	}
	*gp = g;
	return (0);
}

/*
 * __lock_acquire_list --
 *	Take a lock of mode on every object a list names, for locker.  The
 *	first failure stops the walk; locks taken before it stay held.
 */
int
__lock_acquire_list(ENV *env, DB_LOCKER *locker, uint32_t flags,
    db_lockmode_t mode, const DBT *list)
{
	DB_LOCKTAB *lt;
	DB_LOCK lock;
	DBT obj;
	LOCK_REGION *region;
	uint8_t *copy, *buf, *objp, save[4];
	size_t off, pages, next;
	uint32_t g, i, j, npages, osize, pgno;
	int ret;

	if (list == NULL || list->size == 0)
		return (0);
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	copy = NULL;
	buf = (uint8_t *)list->data;

	/* Work on a private copy: the object bytes change as pages go by. */
	if ((ret = __os_malloc(env, list->size, &copy)) != 0)
		return (ret);
	memcpy(copy, buf, list->size);
	buf = copy;
	if ((ret = __lock_list_check(env, buf, list->size, &g)) != 0)
		goto err;

	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		goto err;
	memset(&obj, 0, sizeof(obj));
	for (off = 4, i = 0; i < g && ret == 0; ++i, off = next) {
		(void)__lock_list_group(env, buf, list->size, off,
		    i + 1 == g, &npages, &osize, &pages, &next);
		objp = buf + off + 4;
		obj.data = objp;
		obj.size = osize;
		if (npages != 0)
			memcpy(save, objp, 4);
		ret = __lock_get_core(lt, locker, flags, &obj, mode, 0, &lock);
		for (j = 0; j < npages && ret == 0; ++j) {
			pgno = __lock_list_get32(buf + pages + 4 * j);
			memcpy(objp, &pgno, sizeof(pgno));
			ret = __lock_get_core(lt,
			    locker, flags, &obj, mode, 0, &lock);
		}
		if (npages != 0)
			memcpy(objp, save, 4);
	}
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));

err:	__os_free(env, copy);
	return (ret);
}

/*
 * __lock_list_print --
 *	One line per group on standard output: the file's names, else the
 *	first bytes of its id, then the page numbers.  Names are cut to the
 *	26-byte field.
 */
int
__lock_list_print(ENV *env, const DBT *list)
{
	const uint8_t *buf, *objp;
	const char *fname, *dname;
	char namebuf[26];
	size_t off, pages, next;
	uint32_t g, i, j, npages, osize, pgno;
	int ret;

	if (list == NULL || list->size == 0)
		return (0);
	buf = (const uint8_t *)list->data;
	if ((ret = __lock_list_check(env, buf, list->size, &g)) != 0)
		return (ret);
	for (off = 4, i = 0; i < g; ++i, off = next) {
		(void)__lock_list_group(env, buf, list->size, off,
		    i + 1 == g, &npages, &osize, &pages, &next);
		objp = buf + off + 4;
		printf("\t");
		if (osize >= 4 + DB_FILE_ID_LEN) {
			fname = dname = NULL;
			(void)__lock_fileid_names(env, objp + 4, &fname, &dname);
			if (fname != NULL && dname != NULL) {
				(void)snprintf(namebuf, sizeof(namebuf),
				    "%14s.%-10s", fname, dname);
				printf("%-25s", namebuf);
			} else if (fname != NULL || dname != NULL) {
				(void)snprintf(namebuf, sizeof(namebuf), "%s",
				    fname != NULL ? fname : dname);
				printf("%-25s", namebuf);
			} else
				printf("(%lx %lx %lx %lx %lx)",
				    (unsigned long)objp[4], (unsigned long)objp[5],
				    (unsigned long)objp[6], (unsigned long)objp[7],
				    (unsigned long)objp[8]);
		}
		pgno = 0;
		if (osize >= 4)
			memcpy(&pgno, objp, sizeof(pgno));
		printf(" %d", (int)pgno);
		for (j = 0; j < npages; ++j)
			printf(" %d", (int)__lock_list_get32(buf + pages + 4 * j));
		printf("\n");
	}
	return (0);
}
