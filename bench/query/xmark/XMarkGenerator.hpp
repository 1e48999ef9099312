// A generator of auction-site documents in the XMark style: regions of
// items, categories, people, open and closed auctions, with references
// between them (persons, items, categories), descriptions of free text with
// nested lists and marked keywords, and numeric fields for aggregates.
// The output depends only on the requested size: a fixed linear
// congruential generator drives every choice.
#ifndef BENCH_QUERY_XMARK_XMARKGENERATOR_HPP
#define BENCH_QUERY_XMARK_XMARKGENERATOR_HPP

#include <cstdint>
#include <string>

namespace xmark {

// Builds a whole auction document in one string by drawing pseudo-random choices and appending
// markup as it goes. document() runs the generator twice: a probe run of known scale measures the
// bytes per unit, and a second, fresh instance writes the result at the scale this gives. The
// constructor fixes the entity counts before anything is written, so a section can refer to ids
// that a later section defines. The section writers share the random state and the output buffer,
// so adding, removing or moving a single draw changes everything generated after it.
class Generator
{
public:
  // A document of about `bytes` bytes.
  static std::string document(size_t bytes)
  {
    // Units of the scale: a small document's size per unit sets how many
    // units the wanted size needs.
    const double probe = 1000;
    // Measuring a real run keeps the scale right when the word list or element layout changes. If
    // the probe came to 2,000,000 bytes, a unit would be 2,000 bytes, and a request for 500,000
    // would give 250 units: 217 items, 10 categories and 255 people.
    double perUnit = static_cast<double>(Generator(probe).write().size()) / probe;
    return Generator(static_cast<double>(bytes) / perUnit).write();
  }

private:
  explicit Generator(double units)
    : seed_(12345), items_(count(units, 0.87)), categories_(count(units, 0.04)), people_(count(units, 1.02)),
      open_(count(units, 0.48)), closed_(count(units, 0.39))
  {
  }

  // Truncates to a whole number but never goes below 1. With 10 units the categories come to 0.4
  // and are raised to 1, so even a request for zero bytes yields one entity of each kind and
  // next() is not handed a zero bound.
  static unsigned count(double units, double perUnit)
  {
    double n = units * perUnit;
    return n < 1 ? 1u : static_cast<unsigned>(n);
  }

  // Returns a value from 0 to bound - 1; bound must not be zero, because it is the divisor.
  unsigned next(unsigned bound)
  {
    // Unsigned arithmetic wraps, which gives the modulus of 2^64. The low bits of such a generator
    // repeat after short periods, so the shift keeps only the top 31.
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((seed_ >> 33) % bound);
  }

  const char *word()
  {
    static const char *const words[] = {
      "gold",    "silver",  "antique", "rare",    "vintage", "modern",  "lamp",    "chair",   "table",  "clock",
      "painting", "vase",   "mirror",  "carpet",  "watch",   "ring",    "coin",    "stamp",   "book",   "map",
      "bright",  "dark",    "heavy",   "light",   "small",   "large",   "old",     "new",     "fine",   "broken",
      "the",     "a",       "of",      "with",    "and",     "for",     "from",    "in",      "on",     "by",
      "seller",  "buyer",   "offer",   "price",   "value",   "quality", "shipping", "condition", "box", "original",
      "wooden",  "glass",   "steel",   "brass",   "leather", "silk",    "cotton",  "paper",   "stone",  "marble"};
    return words[next(sizeof(words) / sizeof(words[0]))];
  }

  // Separates words with single spaces and puts none at either end; zero words append nothing.
  void words(unsigned n)
  {
    for(unsigned i = 0; i < n; ++i) {
      if(i != 0) out_ += ' ';
      out_ += word();
    }
  }

  // The text goes in unescaped, so callers must pass strings without markup characters. Arguments
  // such as person() or date() make their draws before the opening tag is appended.
  void tag(const char *name, const std::string &text)
  {
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_ += text;
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  // Free text with emphasised keywords.
  void text()
  {
    out_ += "<text>";
    words(5 + next(15));
    if(next(3) == 0) {
      out_ += " <emph><keyword>";
      words(1 + next(2));
      out_ += "</keyword></emph> ";
      // May draw zero words, in which case the text simply ends or goes on after the space.
      words(next(8));
    }
    if(next(4) == 0) {
      out_ += " <bold>";
      words(1 + next(3));
      out_ += "</bold>";
    }
    out_ += "</text>";
  }

  // Text, or a list whose items hold text or a nested list.
  void description(int depth = 0)
  {
    // Only the outermost call writes the wrapper; a nested call adds its list or text straight
    // into the enclosing listitem.
    if(depth == 0) out_ += "<description>";
    if(depth < 2 && next(3) == 0) {
      out_ += "<parlist>";
      // The count is drawn once, in the initialiser, so the list has a fixed length of 1 to 3
      // entries.
      for(unsigned i = 0, n = 1 + next(3); i < n; ++i) {
        out_ += "<listitem>";
        // Recursion happens only from depth 0, so lists nest at most two deep. At depth 1 the test
        // short-circuits and uses up no draw.
        if(depth == 0 && next(2) == 0)
          description(depth + 1);
        else
          text();
        out_ += "</listitem>";
      }
      out_ += "</parlist>";
    }
    else
      text();
    if(depth == 0) out_ += "</description>";
  }

  // Adding 10 keeps the fraction at two digits without padding: cents of 7 give ".17", and 95
  // wraps to 5 and gives ".15".
  std::string num(unsigned whole, unsigned cents) { return std::to_string(whole) + "." + std::to_string(10 + cents % 90); }
  // Days stop at 28 so that the date exists in every month. Years run from 1998 to 2001, and month
  // and day carry no leading zero.
  std::string date() { return std::to_string(1 + next(12)) + "/" + std::to_string(1 + next(28)) + "/" + std::to_string(1998 + next(4)); }
  // Draws below people_, the same count that people() numbers its ids from, so the reference
  // always has a target.
  std::string person() { return "person" + std::to_string(next(people_)); }

  void items()
  {
    static const char *const regions[] = {"africa", "asia", "australia", "europe", "namerica", "samerica"};
    static const char *const countries[] = {"United States", "Germany", "Japan", "Kenya", "Brazil", "Australia"};
    out_ += "<regions>";
    unsigned id = 0;
    for(unsigned r = 0; r < 6; ++r) {
      out_ += "<";
      out_ += regions[r];
      out_ += ">";
      // The last region takes the remainder of the division. With 20 items the first five get 3
      // each and the sixth gets 5; with a single item only the sixth has any.
      unsigned share = r == 5 ? items_ - id : items_ / 6;
      // id keeps counting across regions, which makes item ids unique and contiguous from 0 to
      // items_ - 1, as the itemref draws expect.
      for(unsigned i = 0; i < share; ++i, ++id) {
        out_ += "<item id=\"item" + std::to_string(id) + "\"" + (next(10) == 0 ? " featured=\"yes\"" : "") + ">";
        tag("location", countries[next(6)]);
        tag("quantity", std::to_string(1 + next(3)));
        out_ += "<name>";
        words(2 + next(3));
        out_ += "</name>";
        tag("payment", next(2) ? "Creditcard" : "Money order, Cash");
        description();
        tag("shipping", next(2) ? "Will ship internationally" : "Buyer pays fixed shipping charges");
        // Draws are independent, so an item can name the same category twice.
        for(unsigned c = 0, n = 1 + next(3); c < n; ++c)
          out_ += "<incategory category=\"category" + std::to_string(next(categories_)) + "\"/>";
        out_ += "<mailbox>";
        for(unsigned m = 0, n = next(3); m < n; ++m) {
          out_ += "<mail>";
          tag("from", person());
          tag("to", person());
          tag("date", date());
          text();
          out_ += "</mail>";
        }
        out_ += "</mailbox></item>\n";
      }
      out_ += "</";
      out_ += regions[r];
      out_ += ">";
    }
    out_ += "</regions>";
  }

  void categories()
  {
    out_ += "<categories>";
    for(unsigned i = 0; i < categories_; ++i) {
      out_ += "<category id=\"category" + std::to_string(i) + "\"><name>";
      words(2);
      out_ += "</name>";
      description();
      out_ += "</category>\n";
    }
    out_ += "</categories>";
  }

  void people()
  {
    static const char *const cities[] = {"Berlin", "Tokyo", "Nairobi", "Sydney", "Boston", "Lima", "Oslo", "Rome"};
    out_ += "<people>";
    for(unsigned i = 0; i < people_; ++i) {
      out_ += "<person id=\"person" + std::to_string(i) + "\">";
      // Names can repeat between people; only the id attribute identifies a person.
      tag("name", std::string(word()) + " " + word() + std::to_string(i % 97));
      tag("emailaddress", "mailto:p" + std::to_string(i) + "@example.com");
      if(next(2)) tag("phone", "+" + std::to_string(next(100)) + " " + std::to_string(1000000 + next(8999999)));
      if(next(2)) {
        out_ += "<address>";
        tag("street", std::to_string(1 + next(99)) + " " + word() + " St");
        tag("city", cities[next(8)]);
        tag("country", next(2) ? "United States" : "Germany");
        tag("zipcode", std::to_string(10000 + next(89999)));
        out_ += "</address>";
      }
      if(next(3) == 0) tag("homepage", "http://www.example.com/~p" + std::to_string(i));
      if(next(3) != 0) {
        out_ += "<profile";
        // One profile in four has no income, so a query must cope with the missing attribute.
        if(next(4) != 0) out_ += " income=\"" + num(9000 + next(120000), next(100)) + "\"";
        out_ += ">";
        for(unsigned k = 0, n = next(4); k < n; ++k)
          out_ += "<interest category=\"category" + std::to_string(next(categories_)) + "\"/>";
        if(next(2)) tag("education", next(2) ? "Graduate School" : "College");
        if(next(2)) tag("gender", next(2) ? "male" : "female");
        tag("business", next(2) ? "Yes" : "No");
        if(next(2)) tag("age", std::to_string(18 + next(60)));
        out_ += "</profile>";
      }
      // Written for every person, even with no watch inside, unlike the optional address and
      // profile.
      out_ += "<watches>";
      for(unsigned k = 0, n = next(3); k < n; ++k)
        out_ += "<watch open_auction=\"open_auction" + std::to_string(next(open_)) + "\"/>";
      out_ += "</watches></person>\n";
    }
    out_ += "</people>";
  }

  void annotation()
  {
    out_ += "<annotation><author person=\"" + person() + "\"/>";
    description();
    tag("happiness", std::to_string(1 + next(10)));
    out_ += "</annotation>";
  }

  void openAuctions()
  {
    out_ += "<open_auctions>";
    for(unsigned i = 0; i < open_; ++i) {
      unsigned initial = 1 + next(200);
      out_ += "<open_auction id=\"open_auction" + std::to_string(i) + "\">";
      tag("initial", num(initial, next(100)));
      // Built on initial, so the whole part of the reserve is never below that of the opening
      // price.
      if(next(2)) tag("reserve", num(initial + next(300), next(100)));
      // Tracks whole units only: an initial 50 with increases of 10 and 5 ends at 65. Cents are
      // drawn afresh for each printed figure and are not summed.
      unsigned current = initial;
      for(unsigned b = 0, n = next(6); b < n; ++b) {
        unsigned increase = 1 + next(30);
        current += increase;
        out_ += "<bidder>";
        tag("date", date());
        // Minutes run from 10 to 59, so they always have two digits.
        tag("time", std::to_string(next(24)) + ":" + std::to_string(10 + next(50)));
        out_ += "<personref person=\"" + person() + "\"/>";
        tag("increase", num(increase, next(100)));
        out_ += "</bidder>";
      }
      tag("current", num(current, next(100)));
      out_ += "<itemref item=\"item" + std::to_string(next(items_)) + "\"/><seller person=\"" + person() + "\"/>";
      annotation();
      tag("quantity", std::to_string(1 + next(2)));
      tag("type", next(2) ? "Regular" : "Featured");
      out_ += "<interval>";
      tag("start", date());
      tag("end", date());
      out_ += "</interval></open_auction>\n";
    }
    out_ += "</open_auctions>";
  }

  void closedAuctions()
  {
    out_ += "<closed_auctions>";
    for(unsigned i = 0; i < closed_; ++i) {
      out_ += "<closed_auction><seller person=\"" + person() + "\"/><buyer person=\"" + person() +
              "\"/><itemref item=\"item" + std::to_string(next(items_)) + "\"/>";
      tag("price", num(1 + next(400), next(100)));
      tag("date", date());
      tag("quantity", std::to_string(1 + next(2)));
      tag("type", next(2) ? "Regular" : "Featured");
      annotation();
      out_ += "</closed_auction>\n";
    }
    out_ += "</closed_auctions>";
  }

  // The section order fixes both the document layout and the sequence of draws. The buffer is
  // moved out at the end and the seed is not reset, so each instance is meant for one call.
  std::string write()
  {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<site>";
    items();
    categories();
    people();
    openAuctions();
    closedAuctions();
    out_ += "</site>\n";
    return std::move(out_);
  }

  // Must stay a 64-bit unsigned type, since next() relies on its wraparound and on the shift by
  // 33.
  uint64_t seed_;
  // Each is at least 1 and stays unchanged after construction; they serve both as loop limits for
  // the ids and as bounds for references to them.
  unsigned items_, categories_, people_, open_, closed_;
  std::string out_;
};

} // namespace xmark

#endif
