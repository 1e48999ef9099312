/* Placeholders for the entry symbols of grammar parts not written yet:
   each owner deletes its rows (and their %type lines) as it writes the
   real rules. A placeholder matches only a stylesheet token of its own,
   which query text never holds, so none of them changes what query text
   parses to or adds a conflict. */

%%

