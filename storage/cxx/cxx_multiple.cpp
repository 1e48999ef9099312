/*
 * cxx/cxx_multiple.cpp --
 *	The bulk-buffer builders.  A builder writes each entry's index words
 *	below the current end marker, then the new marker below them, and
 *	lays the item's bytes right after the previous item; an entry that
 *	does not fit between the items and the new marker leaves the buffer
 *	untouched.  The iterators are inline in the header.
 */
#include "cxx_int.h"

namespace {

/* The index word just below the end of a Dbt's buffer. */
uint32_t *
first_word(Dbt *dbt)
{
	return (reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(
	    dbt->get_data()) + dbt->get_ulen() - sizeof(uint32_t)));
}

} // namespace

DbMultipleBuilder::DbMultipleBuilder(Dbt &dbt) : dbt_(&dbt)
{
	dbt.set_flags(dbt.get_flags() | DB_DBT_BULK);
	p_ = first_word(&dbt);
	*p_ = (uint32_t)-1;
}

/*
 * The next item's offset is where the last one ended: the two words just
 * above the marker are that item's length and offset.
 */
uint8_t *
DbMultipleBuilder::place(unsigned n, size_t len, uint32_t *offp) const
{
	uint8_t *start = static_cast<uint8_t *>(dbt_->get_data());
	uint32_t off;

	if (p_ == NULL)
		return (NULL);
	off = p_ == first_word(dbt_) ? 0 : p_[1] + p_[2];
	uintptr_t end = (uintptr_t)start + off + len;
	if (end < (uintptr_t)start + off ||
	    end > (uintptr_t)(p_ - n))
		return (NULL);
	*offp = off;
	return (start + off);
}

DbMultipleDataBuilder::DbMultipleDataBuilder(Dbt &dbt) : m_(dbt)
{
}

bool
DbMultipleDataBuilder::reserve(void *&ddest, size_t dlen)
{
	uint32_t off;
	uint8_t *dest = m_.place(2, dlen, &off);

	ddest = dest;
	if (dest == NULL)
		return (false);
	m_.p_[0] = off;
	m_.p_[-1] = (uint32_t)dlen;
	m_.p_[-2] = (uint32_t)-1;
	m_.p_ -= 2;
	return (true);
}

bool
DbMultipleDataBuilder::append(void *dbuf, size_t dlen)
{
	void *dest;

	if (!reserve(dest, dlen)) {
		m_.p_ = NULL;
		return (false);
	}
	if (dlen != 0)
		memcpy(dest, dbuf, dlen);
	return (true);
}

DbMultipleKeyDataBuilder::DbMultipleKeyDataBuilder(Dbt &dbt) : m_(dbt)
{
}

bool
DbMultipleKeyDataBuilder::reserve(void *&kdest, size_t klen, void *&ddest,
    size_t dlen)
{
	uint32_t off;
	uint8_t *dest = klen + dlen < klen ? NULL :
	    m_.place(4, klen + dlen, &off);

	kdest = dest;
	ddest = dest == NULL ? NULL : dest + klen;
	if (dest == NULL)
		return (false);
	m_.p_[0] = off;
	m_.p_[-1] = (uint32_t)klen;
	m_.p_[-2] = off + (uint32_t)klen;
	m_.p_[-3] = (uint32_t)dlen;
	m_.p_[-4] = (uint32_t)-1;
	m_.p_ -= 4;
	return (true);
}

bool
DbMultipleKeyDataBuilder::append(void *kbuf, size_t klen, void *dbuf,
    size_t dlen)
{
	void *kdest, *ddest;

	if (!reserve(kdest, klen, ddest, dlen)) {
		m_.p_ = NULL;
		return (false);
	}
	if (klen != 0)
		memcpy(kdest, kbuf, klen);
	if (dlen != 0)
		memcpy(ddest, dbuf, dlen);
	return (true);
}

DbMultipleRecnoDataBuilder::DbMultipleRecnoDataBuilder(Dbt &dbt) : dbt_(&dbt)
{
	dbt.set_flags(dbt.get_flags() | DB_DBT_BULK);
	p_ = first_word(&dbt);
	*p_ = 0;
}

uint8_t *
DbMultipleRecnoDataBuilder::place(size_t len, uint32_t *offp) const
{
	uint8_t *start = static_cast<uint8_t *>(dbt_->get_data());
	uint32_t off;

	if (p_ == NULL)
		return (NULL);
	off = p_ == first_word(dbt_) ? 0 : p_[1] + p_[2];
	uintptr_t end = (uintptr_t)start + off + len;
	if (end < (uintptr_t)start + off || end > (uintptr_t)(p_ - 3))
		return (NULL);
	*offp = off;
	return (start + off);
}

bool
DbMultipleRecnoDataBuilder::reserve(db_recno_t recno, void *&ddest,
    size_t dlen)
{
	uint32_t off;
	uint8_t *dest = place(dlen, &off);

	ddest = dest;
	if (dest == NULL)
		return (false);
	p_[0] = recno;
	p_[-1] = off;
	p_[-2] = (uint32_t)dlen;
	p_[-3] = 0;
	p_ -= 3;
	return (true);
}

bool
DbMultipleRecnoDataBuilder::append(db_recno_t recno, void *dbuf, size_t dlen)
{
	void *dest;

	if (!reserve(recno, dest, dlen)) {
		p_ = NULL;
		return (false);
	}
	if (dlen != 0)
		memcpy(dest, dbuf, dlen);
	return (true);
}
