// The structural check of a B-tree the model, crash and concurrency tests
// share: walked from the root page by page, the tree's keys are in order
// within and across pages (each separator between its neighbours), every
// child is one level below its parent, an internal item's record count is
// the count of its subtree (with record numbers), and the leaves form one
// chain, linked both ways in key order; a recno tree (the main one or
// an unsorted duplicate set's) has each internal count equal to the
// slots below it.  The first fault found is
// returned as text; an empty string means the tree is sound.
#ifndef TESTS_STORAGE_BTREE_MODEL_TREE_CHECK_H
#define TESTS_STORAGE_BTREE_MODEL_TREE_CHECK_H

#include "../db/db_test_util.h"

#include <algorithm>
#include <string>
#include <vector>

namespace btproof {

class TreeCheck {
public:
	explicit TreeCheck(DB *dbp) : dbp_(dbp) {}

	std::string run()
	{
		BTREE *t = (BTREE *)dbp_->bt_internal;
		recnum_ = (dbp_->flags & DB_AM_RECNUM) != 0;
		Sub s;
		walk(t->bt_root, -1, &s);
		if (!err_.empty())
			return err_;
		for (size_t i = 0; i < leaves_.size(); ++i) {
			db_pgno_t prev = i == 0 ? PGNO_INVALID : leaves_[i - 1];
			db_pgno_t next = i + 1 == leaves_.size() ?
			    PGNO_INVALID : leaves_[i + 1];
			if (links_[i].first != prev || links_[i].second != next)
				return fault(leaves_[i], "leaf chain: prev " +
				    std::to_string(links_[i].first) + " next " +
				    std::to_string(links_[i].second) +
				    ", in order " + std::to_string(prev) + "/" +
				    std::to_string(next));
		}
		return err_;
	}
	// The records the walk counted.
	uint64_t records() const { return records_; }

private:
	// What a subtree holds: its key range and its record count.
	struct Sub {
		bool any = false;
		std::string first, last;
		uint64_t count = 0;
	};

	DB *dbp_;
	bool recnum_ = false;
	std::string err_;
	uint64_t records_ = 0;
	std::vector<db_pgno_t> leaves_;
	std::vector<std::pair<db_pgno_t, db_pgno_t>> links_;

	std::string fault(db_pgno_t pgno, const std::string &what)
	{
		if (err_.empty())
			err_ = "page " + std::to_string(pgno) + ": " + what;
		return err_;
	}
	// Default B-tree order: bytes, then length.
	static int cmp(const std::string &a, const std::string &b)
	{
		return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
	}
	void note(Sub *s, const std::string &k)
	{
		if (!s->any)
			s->first = k;
		s->last = k;
		s->any = true;
	}
	// Records below a duplicate subtree's root; *slots, when given, adds
	// the slots of its recno leaves, which its parent's count holds.
	uint64_t dup_count(db_pgno_t pgno, int depth, uint64_t *slots = nullptr)
	{
		PAGE *h = nullptr;
		if (depth > 32 || __memp_page_get(dbp_->cache_file, &pgno,
		    nullptr, nullptr, 0, &h) != 0) {
			fault(pgno, "duplicate tree page unreadable");
			return 0;
		}
		uint64_t n = 0;
		if (TYPE(h) == P_DUP_LEAF || TYPE(h) == P_RECNO_LEAF) {
			for (uint32_t i = 0; i < NUM_ENT(h); ++i)
				if (!(GET_BLEAF(dbp_, h, i)->type & B_DELETED))
					++n;
			if (slots != nullptr)
				*slots += NUM_ENT(h);
		} else if (TYPE(h) == P_IBTREE) {
			for (uint32_t i = 0; i < NUM_ENT(h); ++i)
				n += dup_count(GET_BINTERNAL(dbp_, h, i)->pgno,
				    depth + 1);
		} else if (TYPE(h) == P_RECNO_INTERNAL) {
			/* Unsorted duplicates: a recno tree, counted. */
			for (uint32_t i = 0; i < NUM_ENT(h); ++i) {
				RINTERNAL *ri = GET_RINTERNAL(dbp_, h, i);
				uint64_t below = 0;
				n += dup_count(ri->pgno, depth + 1, &below);
				if (ri->nrecs != below)
					fault(pgno, "item " + std::to_string(i) +
					    " counts " +
					    std::to_string(ri->nrecs) +
					    ", its subtree holds " +
					    std::to_string(below));
				if (slots != nullptr)
					*slots += below;
			}
		} else
			fault(pgno, "duplicate tree page of type " +
			    std::to_string(TYPE(h)));
		(void)__memp_fput(dbp_->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED);
		return n;
	}
	void walk(db_pgno_t pgno, int level, Sub *s)
	{
		PAGE *h = nullptr;
		if (!err_.empty())
			return;
		if (__memp_page_get(dbp_->cache_file, &pgno, nullptr, nullptr,
		    0, &h) != 0) {
			fault(pgno, "unreadable");
			return;
		}
		if (level >= 0 && h->level != level)
			fault(pgno, "level " + std::to_string(h->level) +
			    ", parent wants " + std::to_string(level));
		else if (TYPE(h) == P_LBTREE)
			leaf(h, s);
		else if (TYPE(h) == P_IBTREE)
			internal(h, s);
		else if (TYPE(h) == P_RECNO_LEAF)
			recno_leaf(h, s);
		else if (TYPE(h) == P_RECNO_INTERNAL)
			recno_internal(h, s);
		else
			fault(pgno, "type " + std::to_string(TYPE(h)) +
			    " in the tree");
		(void)__memp_fput(dbp_->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED);
	}
	void leaf(PAGE *h, Sub *s)
	{
		leaves_.push_back(PGNO(h));
		links_.emplace_back(PREV_PGNO(h), NEXT_PGNO(h));
		if (NUM_ENT(h) % 2 != 0) {
			fault(PGNO(h), "odd number of leaf slots");
			return;
		}
		for (uint32_t i = 0; i < NUM_ENT(h); i += 2) {
			BLEAF *k = GET_BLEAF(dbp_, h, i);
			BLEAF *d = GET_BLEAF(dbp_, h, i + 1);
			if (B_TYPE(k->type) == B_ONPAGE) {
				std::string key((const char *)k->data, k->len);
				if (s->any && cmp(s->last, key) > 0) {
					fault(PGNO(h), "key out of order at " +
					    std::to_string(i));
					return;
				}
				note(s, key);
			}
			uint64_t n;
			if (B_TYPE(d->type) == B_DUPREF)
				n = dup_count(((BOVFLREF *)d)->pgno, 0);
			else
				n = (d->type & B_DELETED) ? 0 : 1;
			s->count += n;
			records_ += n;
		}
	}
	// A recno leaf: its slots count as records, deleted ones too, since
	// they keep their numbers; records() counts the live ones.
	void recno_leaf(PAGE *h, Sub *s)
	{
		leaves_.push_back(PGNO(h));
		links_.emplace_back(PREV_PGNO(h), NEXT_PGNO(h));
		for (uint32_t i = 0; i < NUM_ENT(h); ++i)
			if (!(GET_BLEAF(dbp_, h, i)->type & B_DELETED))
				++records_;
		s->count += NUM_ENT(h);
	}
	void recno_internal(PAGE *h, Sub *s)
	{
		if (NUM_ENT(h) == 0) {
			fault(PGNO(h), "empty internal page");
			return;
		}
		for (uint32_t i = 0; i < NUM_ENT(h) && err_.empty(); ++i) {
			RINTERNAL *ri = GET_RINTERNAL(dbp_, h, i);
			Sub c;
			walk(ri->pgno, h->level - 1, &c);
			if (err_.empty() && ri->nrecs != c.count)
				fault(PGNO(h), "item " + std::to_string(i) +
				    " counts " + std::to_string(ri->nrecs) +
				    ", its subtree holds " +
				    std::to_string(c.count));
			s->count += c.count;
		}
	}
	void internal(PAGE *h, Sub *s)
	{
		if (NUM_ENT(h) == 0) {
			fault(PGNO(h), "empty internal page");
			return;
		}
		for (uint32_t i = 0; i < NUM_ENT(h) && err_.empty(); ++i) {
			BINTERNAL *bi = GET_BINTERNAL(dbp_, h, i);
			std::string sep((const char *)bi->data, bi->len);
			bool onpage = B_TYPE(bi->type) == B_ONPAGE;
			// The separator is above what lies left of it.
			if (i > 0 && onpage && s->any &&
			    cmp(s->last, sep) > 0) {
				fault(PGNO(h), "separator " + std::to_string(i) +
				    " below its left neighbour");
				return;
			}
			Sub c;
			walk(bi->pgno, h->level - 1, &c);
			if (!err_.empty())
				return;
			// ... and at or below what lies right of it.
			if (i > 0 && onpage && c.any && cmp(sep, c.first) > 0) {
				fault(PGNO(h), "separator " + std::to_string(i) +
				    " above its subtree");
				return;
			}
			if (recnum_ && bi->nrecs != c.count) {
				fault(PGNO(h), "item " + std::to_string(i) +
				    " counts " + std::to_string(bi->nrecs) +
				    ", its subtree holds " +
				    std::to_string(c.count));
				return;
			}
			if (c.any) {
				if (s->any && cmp(s->last, c.first) > 0) {
					fault(PGNO(h), "subtrees out of order");
					return;
				}
				if (!s->any)
					s->first = c.first;
				s->last = c.last;
				s->any = true;
			}
			s->count += c.count;
		}
	}
};

// The first fault of dbp's tree, or "".
inline std::string
tree_fault(DB *dbp)
{
	return TreeCheck(dbp).run();
}

// The file's free list in chain order, then its last page number.
inline std::vector<db_pgno_t>
free_list(DB *dbp)
{
	std::vector<db_pgno_t> out;
	db_pgno_t pgno = PGNO_BASE_MD;
	PAGE *h = nullptr;
	if (__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &h) != 0)
		return out;
	DB_META_HDR *m = (DB_META_HDR *)h;
	db_pgno_t next = m->free, last = m->last_pgno;
	(void)__memp_fput(dbp->cache_file, nullptr, h, DB_PRIORITY_UNCHANGED);
	while (next != PGNO_INVALID && out.size() <= last) {
		out.push_back(next);
		pgno = next;
		if (__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr,
		    0, &h) != 0)
			break;
		next = NEXT_PGNO(h);
		(void)__memp_fput(dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED);
	}
	out.push_back(last);
	return out;
}

} // namespace btproof

#endif
