/*
 * qam/qam_verify.cpp --
 *	DB->verify of queue databases: the meta page (record geometry, the
 *	settings the other checks use, extent files found outside the
 *	record range), the slots of each data page, the page types of the
 *	main file, the pages of the extent files; and the salvage of data
 *	pages (of the main file and of every extent file) as
 *	record-number/data pairs.  The driver and the shared checks are
 *	verify/db_vrfy*.cpp.
 *
 *	The geometry ((re_len + 4) & ~3 per slot, rec_page slots, the page
 *	header) is computed in 64 bits, so no damaged setting can make a
 *	slot loop read past a page.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "verify/db_vrfy.h"
#include "qam/qam.h"
#include "db/cursor/db_cursor.h"

#include <string>

/* A slot's size, in 64 bits: no record length wraps it to 0. */
static uint64_t
__qam_vrfy_slot_size(uint32_t re_len)
{
	return (((uint64_t)re_len + 4) & ~(uint64_t)3);
}

/* The page of record number recno. */
static uint32_t
__qam_vrfy_recno_page(VRFY_STATE *vdp, uint32_t recno)
{
	return ((uint32_t)((uint64_t)(recno - 1) / vdp->q_rec_page) +
	    QAM_ROOT_PGNO);
}

/* The extent of the page of record number recno. */
static uint32_t
__qam_vrfy_recno_extent(VRFY_STATE *vdp, uint32_t recno)
{
	return ((uint32_t)(((uint64_t)QAM_ROOT_PGNO +
	    (recno - 1) / vdp->q_rec_page - 1) / vdp->q_page_ext));
}

/* One extent file beside the queue: its number and whether it is extra. */
struct QamExtentFile {
	uint32_t n;
	bool extra;
};

/* The directory and base name of the queue file being verified. */
static void
__qam_vrfy_dir(VRFY_STATE *vdp, std::string &dir, std::string &base)
{
	const char *name, *sep;

	name = vdp->name != NULL ? vdp->name : "";
	if ((sep = strrchr(name, PATH_SEPARATOR)) == NULL) {
		dir = ".";
		base = name;
	} else {
		dir.assign(name, (size_t)(sep - name));
		if (dir.empty())
			dir = "/";
		base = sep + 1;
	}
}

/*
 * __qam_vrfy_extent_list --
 *	The extent files beside the queue, each marked extra when its number
 *	lies outside the extents of the record range.  A directory that
 *	cannot be listed gives no files.
 */
static void
__qam_vrfy_extent_list(DB *dbp, VRFY_STATE *vdp,
    std::vector<QamExtentFile> &files)
{
	std::string dir, base, prefix;
	char **names;
	uint32_t first, last, n;
	int cnt, i;
	bool extra;

	files.clear();
	__qam_vrfy_dir(vdp, dir, base);
	prefix = "__dbq." + base + ".";
	first = last = 0;
	if (vdp->q_page_ext != 0) {
		first = __qam_vrfy_recno_extent(vdp, vdp->q_first_recno);
		last = __qam_vrfy_recno_extent(vdp, vdp->q_cur_recno);
	}
	if (__os_dirlist(dbp->env, dir.c_str(), 0, &names, &cnt) != 0)
		return;
	for (i = 0; i < cnt; ++i) {
		if (strncmp(names[i], prefix.c_str(), prefix.size()) != 0)
			continue;
		n = (uint32_t)strtoul(names[i] + prefix.size(), NULL, 10);
		if (vdp->q_page_ext == 0)
			extra = true;
		else if (last > first)
			extra = n < first || n > last;
		else
			extra = n < first && n > last;
		files.push_back({n, extra});
	}
	__os_dirfree(dbp->env, names, cnt);
}

/*
 * __qam_vrfy_extents --
 *	Note the extent files outside the record range, with a warning.
 */
static int
__qam_vrfy_extents(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<QamExtentFile> files;

	(void)flags;
	vdp->q_extra_extents.clear();
	__qam_vrfy_extent_list(dbp, vdp, files);
	for (const QamExtentFile &f : files)
		if (f.extra)
			vdp->q_extra_extents.push_back(f.n);
	if (!vdp->q_extra_extents.empty())
		__db_errx(dbp->env, "Warning: %d extra extent files found",
		    (int)vdp->q_extra_extents.size());
	return (0);
}

/*
 * __qam_vrfy_extent_page --
 *	Verify or salvage page pgno, read from an extent file.  Zeroed pages
 *	(never written) are skipped.
 */
static int
__qam_vrfy_extent_page(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
    uint32_t pgno, uint32_t flags)
{
	VRFY_PIREF pip;
	int ret;

	if (flags & DB_SALVAGE) {
		if ((ret = __db_salvage_already_written(vdp, pgno)) != 0)
			return (ret == DB_KEYEXIST ? 0 : ret);
		if (PGNO(h) != pgno || TYPE(h) != P_QAMDATA)
			return (0);
		return (__qam_salvage_page(dbp, vdp, pgno, h, flags));
	}
	__db_vrfy_progress(dbp, vdp);
	if ((ret = __db_vrfy_bad_page(dbp, vdp, h, pgno, flags)) != 0 &&
	    ret != DB_VERIFY_BAD)
		return (ret);
	DB_RET(pip.get(vdp, pgno));
	if (pip->flags & PI_ZERO_PAGE)
		return (ret);
	if (pip->type != P_QAMDATA) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: queue database page of incorrect type %lu",
		    (unsigned long)pgno, (unsigned long)pip->type));
		return (DB_VERIFY_BAD);
	}
	DB_RET(__db_vrfy_pgset_addref_main(vdp, pgno));
	if (__qam_vrfy_datapage(dbp, vdp, h, pgno, flags) != 0)
		return (DB_VERIFY_BAD);
	return (ret);
}

/*
 * __qam_vrfy_walk --
 *	The data pages of a queue with extents live in its extent files,
 *	which the page pass of the main file does not see: every page of the
 *	extent files of the record range is verified, or salvaged; salvage
 *	also takes the records of the extra extent files.  A page of extent
 *	n at position k of its file is queue page n * page_ext + k + 1.
 */
int
__qam_vrfy_walk(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<QamExtentFile> files;
	std::vector<uint8_t> buf;
	std::string dir, base, path;
	DB_FH *fhp;
	uint64_t pgno;
	uint32_t k;
	int isbad, ret, t_ret;

	if (vdp->q_page_ext == 0 || vdp->q_rec_page == 0 ||
	    !(vdp->flags & VS_QUEUE_META_SEEN))
		return (0);
	isbad = 0;
	ret = 0;
	__qam_vrfy_dir(vdp, dir, base);
	__qam_vrfy_extent_list(dbp, vdp, files);
	for (const QamExtentFile &f : files) {
		if (f.extra && !(flags & DB_SALVAGE))
			continue;
		path = dir + PATH_SEPARATOR + "__dbq." + base + "." +
		    std::to_string(f.n);
		if (__os_open(dbp->env, path.c_str(), 0, DB_OS_RDONLY, 0,
		    &fhp) != 0) {
			/* Removed since the listing: nothing to check. */
			continue;
		}
		for (k = 0; k < vdp->q_page_ext; ++k) {
			pgno = (uint64_t)f.n * vdp->q_page_ext + k + 1;
			if (pgno > UINT32_MAX)
				break;
			if ((t_ret = __db_vrfy_read_page_fh(dbp, vdp, fhp, k,
			    buf)) != 0) {
				if (t_ret != DB_PAGE_NOTFOUND && ret == 0)
					ret = t_ret;
				break;
			}
			if ((t_ret = __qam_vrfy_extent_page(dbp, vdp,
			    (const PAGE *)buf.data(), (uint32_t)pgno,
			    flags)) == DB_VERIFY_BAD)
				isbad = 1;
			else
				DB_TRET(t_ret);
		}
		DB_TRET(__os_closehandle(dbp->env, fhp));
	}
	return (ret != 0 ? ret : isbad ? DB_VERIFY_BAD : 0);
}

int
__qam_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	QMETA m;
	QUEUE_SETTINGS *q;
	VRFY_PIREF pip;
	uint64_t need;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	ret = 0;
	memcpy(&m, h, sizeof(m));
	DB_RET(pip.get(vdp, pgno));
	if (!(pip->flags & PI_PARTLY_CHECKED))
		EPRINT(flags, (env,
		    "Page %lu: queue databases must be one-per-file",
		    (unsigned long)pgno));
	pip->flags &= ~PI_PARTLY_CHECKED;
	need = __qam_vrfy_slot_size(m.re_len) * m.rec_page +
	    QAM_PAGE_OVERHEAD(dbp);
	if (need > dbp->page_size || m.rec_page == 0) {
		EPRINT(flags, (env,
	    "Page %lu: queue record length %lu too high for page size and recs/page",
		    (unsigned long)pgno, (unsigned long)m.re_len));
		ret = DB_VERIFY_HALT;
		goto done;
	}
	if (vdp->flags & VS_QUEUE_META_SEEN) {
		EPRINT(flags, (env,
		    "Page %lu: database contains multiple Queue metadata pages",
		    (unsigned long)pgno));
		isbad = 1;
		goto done;
	}
	vdp->q_re_pad = m.re_pad;
	vdp->q_re_len = m.re_len;
	vdp->q_rec_page = m.rec_page;
	vdp->q_page_ext = m.page_ext;
	pip->re_len = m.re_len;
	pip->re_pad = m.re_pad;
	if ((q = QUEUE_OF(dbp)) != NULL) {
		q->re_pad = (int)m.re_pad;
		q->re_len = m.re_len;
		q->rec_page = m.rec_page;
		q->page_ext = m.page_ext;
		q->q_meta = pgno;
		q->q_root = pgno + 1;
	}
	vdp->flags |= VS_QUEUE_META_SEEN;
	vdp->q_first_recno = m.first_recno;
	vdp->q_cur_recno = m.cur_recno;
	if ((ret = __qam_vrfy_extents(dbp, vdp, flags)) != 0)
		goto done;
done:	if (flags & DB_SALVAGE) {
		DB_TRET(__db_salvage_mark_written(vdp, pgno));
	}
	if (ret != 0)
		return (ret);
	return (isbad ? DB_VERIFY_BAD : 0);
}

int
__qam_vrfy_datapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	const uint8_t *pg;
	uint64_t start;
	uint32_t i;
	uint8_t qflags;

	pg = (const uint8_t *)h;
	for (i = 0; i < vdp->q_rec_page; ++i) {
		start = QAM_PAGE_OVERHEAD(dbp) +
		    (uint64_t)i * __qam_vrfy_slot_size(vdp->q_re_len);
		if (start >= vdp->pgsize) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: queue record %lu extends past end of page",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		qflags = pg[start];
		if (qflags & ~(QAM_SLOT_VALID | QAM_SLOT_SET)) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: queue record %lu has bad flags (%#lx)",
			    (unsigned long)pgno, (unsigned long)i,
			    (unsigned long)qflags));
			return (DB_VERIFY_BAD);
		}
	}
	return (0);
}

/*
 * __qam_vrfy_live_range --
 *	A queue without extents keeps every record of its live window,
 *	[first_recno, cur_recno) (wrapping past 2^32 - 1), on pages of the
 *	main file: the window's pages must all lie within the file.  A file
 *	cut short, or a damaged head or tail of the meta page, breaks this.
 *	A zeroed page inside the window is no damage by itself: it is a hole
 *	for a run of record numbers that was never stored (a put at a record
 *	number past the end, appends aborted before their page was written),
 *	which the cursors skip the same way.
 */
static int
__qam_vrfy_live_range(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	uint32_t last, top;
	int wrapped;

	if (vdp->q_page_ext != 0 || vdp->q_rec_page == 0 ||
	    vdp->q_first_recno == vdp->q_cur_recno)
		return (0);
	if (vdp->q_first_recno == 0 || vdp->q_cur_recno == 0) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: queue first_recno %lu or cur_recno %lu is 0",
		    0UL, (unsigned long)vdp->q_first_recno,
		    (unsigned long)vdp->q_cur_recno));
		return (DB_VERIFY_BAD);
	}
	wrapped = vdp->q_first_recno > vdp->q_cur_recno;
	last = __qam_vrfy_recno_page(vdp, vdp->q_cur_recno == 1 ?
	    UINT32_MAX : vdp->q_cur_recno - 1);
	top = wrapped ? __qam_vrfy_recno_page(vdp, UINT32_MAX) : last;
	if (top > vdp->last_pgno) {
		EPRINT(flags, (dbp->env,
	    "Page %lu: queue records %lu to %lu need page %lu, past the file's last page %lu",
		    0UL, (unsigned long)vdp->q_first_recno,
		    (unsigned long)vdp->q_cur_recno - 1, (unsigned long)top,
		    (unsigned long)vdp->last_pgno));
		return (DB_VERIFY_BAD);
	}
	return (0);
}

/* The main file's pages: the meta page, then data or zeroed pages. */
int
__qam_vrfy_pages(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	VRFY_PIREF pip;
	uint32_t i;
	int isbad, ret;

	DB_RET(pip.get(vdp, PGNO_BASE_MD));
	if (pip->type != P_QUEUE_META) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: queue database has no meta page", 0UL));
		return (DB_VERIFY_BAD);
	}
	DB_RET(__db_vrfy_pgset_addref_main(vdp, PGNO_BASE_MD));
	for (i = 1; i <= vdp->last_pgno; ++i) {
		if (!(flags & DB_SALVAGE))
			__db_vrfy_progress(dbp, vdp);
		DB_RET(pip.get(vdp, i));
		if ((pip->flags & PI_ZERO_PAGE) || pip->type == P_QAMDATA) {
			DB_RET(__db_vrfy_pgset_addref_main(vdp, i));
			continue;
		}
		EPRINT(flags, (dbp->env,
		    "Page %lu: queue database page of incorrect type %lu",
		    (unsigned long)i, (unsigned long)pip->type));
		return (DB_VERIFY_BAD);
	}
	isbad = !(flags & DB_SALVAGE) &&
	    __qam_vrfy_live_range(dbp, vdp, flags) == DB_VERIFY_BAD;
	ret = __qam_vrfy_walk(dbp, vdp, flags);
	return (ret == 0 && isbad ? DB_VERIFY_BAD : ret);
}

/*
 * __qam_salvage_page --
 *	The records of one data page whose slots are set (and valid, unless
 *	DB_SALVAGE_DEEP), each as its record number and its bytes.
 */
int
__qam_salvage_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, const PAGE *h,
    uint32_t flags)
{
	const uint8_t *pg;
	uint64_t slot, start;
	uint32_t recno;
	uint8_t qflags;
	int ret, t_ret;

	pg = (const uint8_t *)h;
	ret = 0;
	recno = (uint32_t)((uint64_t)(pgno - 1) * vdp->q_rec_page + 1);
	slot = __qam_vrfy_slot_size(vdp->q_re_len);
	for (start = QAM_PAGE_OVERHEAD(dbp);
	    vdp->q_rec_page != 0 && vdp->q_re_len < vdp->pgsize &&
	    start < vdp->pgsize - vdp->q_re_len; start += slot, ++recno) {
		qflags = pg[start];
		if ((qflags & ~(QAM_SLOT_VALID | QAM_SLOT_SET)) ||
		    !(qflags & QAM_SLOT_SET) ||
		    (!(qflags & QAM_SLOT_VALID) && !(flags & DB_SALVAGE_DEEP)))
			continue;
		if ((t_ret = __db_salvage_print_recno(vdp, recno)) != 0 ||
		    (t_ret = __db_salvage_print_item(vdp, pg + start + 1,
		    vdp->q_re_len)) != 0)
			ret = t_ret;
	}
	if ((t_ret = __db_salvage_mark_written(vdp, pgno)) != 0)
		return (t_ret);
	(void)dbp;
	return (ret);
}

/* Pages first to last of the main file, clipped to the file. */
static void
__qam_vrfy_add_range(VRFY_STATE *vdp, uint32_t first, uint32_t last,
    std::vector<uint32_t> &pages)
{
	uint32_t p;

	if (last > vdp->last_pgno)
		last = vdp->last_pgno;
	for (p = first; p != 0 && p <= last; ++p)
		pages.push_back(p);
}

/*
 * __qam_collect_record_pages --
 *	The data pages of the live record range [first_recno, cur_recno),
 *	which may wrap past record 2^32 - 1 to record 1.  Pages of extent
 *	files are left to the page pass.
 */
int
__qam_collect_record_pages(DB *dbp, VRFY_STATE *vdp,
    std::vector<uint32_t> &pages)
{
	uint32_t first, last, tail;

	(void)dbp;
	if (vdp->q_rec_page == 0 || vdp->q_page_ext != 0 ||
	    vdp->q_first_recno == vdp->q_cur_recno)
		return (0);
	if (vdp->q_first_recno == 0 || vdp->q_cur_recno == 0)
		return (DB_VERIFY_BAD);
	first = __qam_vrfy_recno_page(vdp, vdp->q_first_recno);
	last = __qam_vrfy_recno_page(vdp, QAM_RECNO_PREV(vdp->q_cur_recno));
	if (first <= last && vdp->q_first_recno < vdp->q_cur_recno) {
		__qam_vrfy_add_range(vdp, first, last, pages);
		return (0);
	}
	tail = __qam_vrfy_recno_page(vdp, UINT32_MAX);
	__qam_vrfy_add_range(vdp, first, tail, pages);
	__qam_vrfy_add_range(vdp, QAM_ROOT_PGNO, last, pages);
	return (0);
}
