// The record-body tables in the module headers' comments ("type name fixed
// fields") against the field tables the writers and readers use: every
// documented record has its type number, its fixed size and its fields in
// order, by name and kind, so the comments cannot drift from the format.

#include "kdb_int.h"
#include "txn/txn_int.h"
#include "fileops/fop_int.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A path that cannot be opened yields an empty string, not an error; doc_records then finds no
// table in it, and check_module fails on its empty row list.
std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

std::string storage_file(const std::string &rel)
{
	// The path climbs three directories from KV_TEST_SOURCE_DIR, so moving either that directory
	// or storage/ breaks every header lookup.
	return std::string(KV_TEST_SOURCE_DIR) + "/../../../storage/" + rel;
}

struct DocRecord {
	unsigned type = 0;
	std::string name;
	unsigned fixed = 0;
	std::string text;	// the fields as written
};

// The rows of the first "type name ... fixed  fields" table of a comment.
std::vector<DocRecord> doc_records(const std::string &header)
{
	std::vector<DocRecord> out;
	std::istringstream in(read_file(header));
	std::string line;
	bool in_table = false;
	// A row needs exactly one space between its type number and its name, while the other gaps may
	// be any run of blanks. The last group takes the rest of the line.
	std::regex start(R"(^ \*\s+(\d+) (\w+)\s+(\d+)\s+(.*)$)");
	// A continuation line needs at least two tabs right after the asterisk; one indented with
	// spaces ends the table instead.
	std::regex more(R"(^ \*\t\t+\s*(.*)$)");
	std::smatch m;
	while (std::getline(in, line)) {
		if (!in_table) {
			in_table = line.find("type name") != std::string::npos &&
			    line.find("fixed  fields") != std::string::npos;
			continue;
		}
		// The first line after the heading that is neither a row nor a continuation ends the
		// table, so a blank comment line directly under the heading leaves no rows at all.
		if (std::regex_match(line, m, start)) {
			DocRecord r;
			r.type = (unsigned)std::stoul(m[1]);
			r.name = m[2];
			r.fixed = (unsigned)std::stoul(m[3]);
			r.text = m[4];
			out.push_back(r);
		} else if (!out.empty() && std::regex_match(line, m, more)) {
			// The joining space lets a field be broken across lines: "a U, b" followed by "D, c L"
			// becomes "a U, b D, c L". Remarks in parentheses may span lines for the same reason.
			out.back().text += " " + m[1].str();
		} else
			break;
	}
	return out;
}

// "a U, b D (remark, with commas), c L" -> {"a U", "b D", "c L"}.
std::vector<std::string> doc_fields(std::string text)
{
	// Remarks are removed before the split, because a comma inside one would otherwise start a
	// false field.
	std::string plain;
	int depth = 0;
	for (char c : text) {
		if (c == '(')
			++depth;
		else if (c == ')')
			--depth;
		else if (depth == 0)
			plain += c;
	}
	std::vector<std::string> fields;
	std::stringstream ss(plain);
	std::string f;
	while (std::getline(ss, f, ',')) {
		// Only the ends are trimmed: " b D " gives b = 1 and e = 3, hence "b D". A blank piece, as
		// after a trailing comma, is dropped.
		size_t b = f.find_first_not_of(" \t");
		size_t e = f.find_last_not_of(" \t");
		if (b != std::string::npos)
			fields.push_back(f.substr(b, e - b + 1));
	}
	return fields;
}

// The letters are the ones the header tables use. A kind without a case here gives '?', which
// matches no documented U, I, L, D or P.
char kind_letter(logrec_kind_t k)
{
	switch (k) {
	case LOGREC_U32: return 'U';
	case LOGREC_I32: return 'I';
	// Both LSN kinds share a letter, so the tables do not tell them apart; fixed_size relies on
	// this to give each 8 bytes.
	case LOGREC_LSN:
	case LOGREC_PGLSN: return 'L';
	case LOGREC_DBT: return 'D';
	case LOGREC_PGDBT: return 'P';
	}
	return '?';
}

// The size is the record header plus 8 bytes for each 'L' field and 4 for any other. Fields of
// kinds U, L and D thus add 4 + 8 + 4 = 16. A D or P field counts 4 whatever the length of its
// data.
unsigned fixed_size(const LOGREC_DESC &d)
{
	unsigned n = LOGREC_HDR_SIZE;
	for (uint32_t i = 0; i < d.nfields; ++i)
		n += kind_letter(d.fields[i].kind) == 'L' ? 8 : 4;
	return n;
}

// The map's keys are row names as the header writes them; prefix + key must equal the descriptor's
// own name. The descriptors are pointed to, not owned.
struct Module {
	const char *header;
	const char *prefix;
	std::map<std::string, const LOGREC_DESC *> descs;
};

// A failed ASSERT returns from this function only, so the remaining rows of this module are
// skipped but the caller still checks the other modules.
void check_module(const Module &mod)
{
	SCOPED_TRACE(mod.header);
	std::vector<DocRecord> rows = doc_records(storage_file(mod.header));
	ASSERT_FALSE(rows.empty());
	size_t seen = 0;
	for (const DocRecord &r : rows) {
		SCOPED_TRACE(r.name);
		auto it = mod.descs.find(r.name);
		// This must stop the function before the next line dereferences the iterator.
		ASSERT_NE(it, mod.descs.end()) << "no descriptor for the row";
		const LOGREC_DESC &d = *it->second;
		++seen;
		EXPECT_EQ(std::string(mod.prefix) + r.name, d.name);
		EXPECT_EQ(r.type, d.type);
		EXPECT_EQ(r.fixed, fixed_size(d));
		// Rows that describe themselves by another ("as pg_free, then
		// ...") or carry only the head are checked by size alone.
		if (r.text.rfind("as ", 0) == 0 || r.text[0] == '(')
			continue;
		std::vector<std::string> fields = doc_fields(r.text);
		// Equal counts are required before the loop, which indexes both lists by the same i.
		ASSERT_EQ(fields.size(), d.nfields) << r.text;
		for (uint32_t i = 0; i < d.nfields; ++i)
			EXPECT_EQ(fields[i], std::string(d.fields[i].name) +
			    " " + kind_letter(d.fields[i].kind)) << i;
	}
	EXPECT_GT(seen, 0u);
}

TEST(RecordDoc, ModuleHeadersDescribeTheFieldTables)
{
	// A row added to a header table needs its entry here too, or check_module stops at that row.
	// The fileops prefix is just "__" because its row names already contain "fop_".
	const Module modules[] = {
	    {"btree/bt_rec.h", "__bam_", {
		{"adj", &__bam_adj_desc}, {"cadjust", &__bam_cadjust_desc},
		{"cdel", &__bam_cdel_desc}, {"repl", &__bam_repl_desc},
		{"root", &__bam_root_desc}, {"split", &__bam_split_desc},
		{"split_42", &__bam_split_42_desc},
		{"rsplit", &__bam_rsplit_desc}, {"curadj", &__bam_curadj_desc},
		{"rcuradj", &__bam_rcuradj_desc},
		{"relink", &__bam_relink_desc},
		{"relink_43", &__bam_relink_43_desc},
		{"merge", &__bam_merge_desc},
		{"merge_44", &__bam_merge_44_desc},
		{"pgno", &__bam_pgno_desc}}},
	    {"db/rec/db_rec.h", "__db_", {
		{"addrem", &__db_addrem_desc}, {"big", &__db_big_desc},
		{"ovref", &__db_ovref_desc},
		{"relink_42", &__db_relink_42_desc},
		{"debug", &__db_debug_desc}, {"noop", &__db_noop_desc},
		{"pg_alloc", &__db_pg_alloc_desc},
		{"pg_free", &__db_pg_free_desc}, {"cksum", &__db_cksum_desc},
		{"pg_freedata", &__db_pg_freedata_desc},
		{"pg_init", &__db_pg_init_desc},
		{"pg_sort_44", &__db_pg_sort_44_desc},
		{"pg_trunc", &__db_pg_trunc_desc}}},
	    {"hash/hash_rec.h", "__ham_", {
		{"insdel", &__ham_insdel_desc},
		{"newpage", &__ham_newpage_desc},
		{"splitdata", &__ham_splitdata_desc},
		{"replace", &__ham_replace_desc},
		{"copypage", &__ham_copypage_desc},
		{"metagroup", &__ham_metagroup_desc},
		{"groupalloc", &__ham_groupalloc_desc},
		{"curadj", &__ham_curadj_desc}, {"chgpg", &__ham_chgpg_desc}}},
	    {"qam/qam.h", "__qam_", {
		{"del", &__qam_del_desc}, {"add", &__qam_add_desc},
		{"delext", &__qam_delext_desc},
		{"incfirst", &__qam_incfirst_desc},
		{"mvptr", &__qam_mvptr_desc}}},
	    {"txn/txn.h", "__txn_", {
		{"regop", &__txn_regop_desc},
		{"regop_42", &__txn_regop_42_desc},
		{"ckp", &__txn_ckp_desc}, {"ckp_42", &__txn_ckp_42_desc},
		{"child", &__txn_child_desc},
		{"prepare", &__txn_prepare_desc},
		{"recycle", &__txn_recycle_desc},
		{"xa_regop_42", &__txn_xa_regop_42_desc}}},
	    {"fileops/fop.h", "__", {
		{"fop_file_remove", &__fop_file_remove_desc},
		{"fop_create", &__fop_create_desc},
		{"fop_remove", &__fop_remove_desc},
		{"fop_write", &__fop_write_desc},
		{"fop_rename", &__fop_rename_desc},
		{"fop_rename_noundo", &__fop_rename_noundo_desc}}},
	    {"dbreg/dbreg.h", "__dbreg_", {
		{"register", &__dbreg_register_desc}}},
	    {"db/rec/crdel.h", "__crdel_", {
		{"inmem_create", &__crdel_inmem_create_desc},
		{"inmem_rename", &__crdel_inmem_rename_desc},
		{"inmem_remove", &__crdel_inmem_remove_desc},
		{"metasub", &__crdel_metasub_desc}}},
	};
	for (const Module &m : modules)
		check_module(m);
}

}  // namespace
