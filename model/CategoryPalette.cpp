/*
 * Holds the category colour table as compile-time text entries and turns any index into that
 * entry's text, its QColor, or a copy of the whole table. Both single-entry lookups pass the index
 * through wrapIndex first, so every int, negative ones included, lands on an entry: callers can
 * count categories upward without bounds checks and still get a colour back. The table's length is
 * tied to kNumColors through the std::array type, so an initializer list longer than kNumColors
 * does not compile. Nothing here is mutable, so the lookups hold no locks and can be called from
 * any thread.
 */
#include "model/CategoryPalette.h"

#include <array>

namespace {
// One hundred five-colour palettes, one per line (its number at the end), in the
// order of the "nice-color-palettes" collection (MIT licence). Categories take the entries in
// turn, so neighbouring categories get colours that were chosen to sit together.
// The list keeps its three repeated values (#ffffff, #cbe86b, #000000): stored
// category files and colour assignments depend on every entry keeping its place.
constexpr std::array<const char*, CategoryPalette::kNumColors> kPalette = {{
    "#69d2e7", "#a7dbd8", "#e0e4cc", "#f38630", "#fa6900",  // 0
    "#fe4365", "#fc9d9a", "#f9cdad", "#c8c8a9", "#83af9b",  // 1
    "#ecd078", "#d95b43", "#c02942", "#542437", "#53777a",  // 2
    "#556270", "#4ecdc4", "#c7f464", "#ff6b6b", "#c44d58",  // 3
    "#774f38", "#e08e79", "#f1d4af", "#ece5ce", "#c5e0dc",  // 4
    "#e8ddcb", "#cdb380", "#036564", "#033649", "#031634",  // 5
    "#490a3d", "#bd1550", "#e97f02", "#f8ca00", "#8a9b0f",  // 6
    "#594f4f", "#547980", "#45ada8", "#9de0ad", "#e5fcc2",  // 7
    "#00a0b0", "#6a4a3c", "#cc333f", "#eb6841", "#edc951",  // 8
    "#e94e77", "#d68189", "#c6a49a", "#c6e5d9", "#f4ead5",  // 9
    "#3fb8af", "#7fc7af", "#dad8a7", "#ff9e9d", "#ff3d7f",  // 10
    "#d9ceb2", "#948c75", "#d5ded9", "#7a6a53", "#99b2b7",  // 11
    "#ffffff", "#cbe86b", "#f2e9e1", "#1c140d", "#cbe86b",  // 12
    "#efffcd", "#dce9be", "#555152", "#2e2633", "#99173c",  // 13
    "#343838", "#005f6b", "#008c9e", "#00b4cc", "#00dffc",  // 14
    "#413e4a", "#73626e", "#b38184", "#f0b49e", "#f7e4be",  // 15
    "#ff4e50", "#fc913a", "#f9d423", "#ede574", "#e1f5c4",  // 16
    "#99b898", "#fecea8", "#ff847c", "#e84a5f", "#2a363b",  // 17
    "#655643", "#80bca3", "#f6f7bd", "#e6ac27", "#bf4d28",  // 18
    "#00a8c6", "#40c0cb", "#f9f2e7", "#aee239", "#8fbe00",  // 19
    "#351330", "#424254", "#64908a", "#e8caa4", "#cc2a41",  // 20
    "#554236", "#f77825", "#d3ce3d", "#f1efa5", "#60b99a",  // 21
    "#5d4157", "#838689", "#a8caba", "#cad7b2", "#ebe3aa",  // 22
    "#8c2318", "#5e8c6a", "#88a65e", "#bfb35a", "#f2c45a",  // 23
    "#fad089", "#ff9c5b", "#f5634a", "#ed303c", "#3b8183",  // 24
    "#ff4242", "#f4fad2", "#d4ee5e", "#e1edb9", "#f0f2eb",  // 25
    "#f8b195", "#f67280", "#c06c84", "#6c5b7b", "#355c7d",  // 26
    "#d1e751", "#ffffff", "#000000", "#4dbce9", "#26ade4",  // 27
    "#1b676b", "#519548", "#88c425", "#bef202", "#eafde6",  // 28
    "#5e412f", "#fcebb6", "#78c0a8", "#f07818", "#f0a830",  // 29
    "#bcbdac", "#cfbe27", "#f27435", "#f02475", "#3b2d38",  // 30
    "#452632", "#91204d", "#e4844a", "#e8bf56", "#e2f7ce",  // 31
    "#eee6ab", "#c5bc8e", "#696758", "#45484b", "#36393b",  // 32
    "#f0d8a8", "#3d1c00", "#86b8b1", "#f2d694", "#fa2a00",  // 33
    "#2a044a", "#0b2e59", "#0d6759", "#7ab317", "#a0c55f",  // 34
    "#f04155", "#ff823a", "#f2f26f", "#fff7bd", "#95cfb7",  // 35
    "#b9d7d9", "#668284", "#2a2829", "#493736", "#7b3b3b",  // 36
    "#bbbb88", "#ccc68d", "#eedd99", "#eec290", "#eeaa88",  // 37
    "#b3cc57", "#ecf081", "#ffbe40", "#ef746f", "#ab3e5b",  // 38
    "#a3a948", "#edb92e", "#f85931", "#ce1836", "#009989",  // 39
    "#300030", "#480048", "#601848", "#c04848", "#f07241",  // 40
    "#67917a", "#170409", "#b8af03", "#ccbf82", "#e33258",  // 41
    "#aab3ab", "#c4cbb7", "#ebefc9", "#eee0b7", "#e8caaf",  // 42
    "#e8d5b7", "#0e2430", "#fc3a51", "#f5b349", "#e8d5b9",  // 43
    "#ab526b", "#bca297", "#c5ceae", "#f0e2a4", "#f4ebc3",  // 44
    "#607848", "#789048", "#c0d860", "#f0f0d8", "#604848",  // 45
    "#b6d8c0", "#c8d9bf", "#dadabd", "#ecdbbc", "#fedcba",  // 46
    "#a8e6ce", "#dcedc2", "#ffd3b5", "#ffaaa6", "#ff8c94",  // 47
    "#3e4147", "#fffedf", "#dfba69", "#5a2e2e", "#2a2c31",  // 48
    "#fc354c", "#29221f", "#13747d", "#0abfbc", "#fcf7c5",  // 49
    "#cc0c39", "#e6781e", "#c8cf02", "#f8fcc1", "#1693a7",  // 50
    "#1c2130", "#028f76", "#b3e099", "#ffeaad", "#d14334",  // 51
    "#a7c5bd", "#e5ddcb", "#eb7b59", "#cf4647", "#524656",  // 52
    "#dad6ca", "#1bb0ce", "#4f8699", "#6a5e72", "#563444",  // 53
    "#5c323e", "#a82743", "#e15e32", "#c0d23e", "#e5f04c",  // 54
    "#edebe6", "#d6e1c7", "#94c7b6", "#403b33", "#d3643b",  // 55
    "#fdf1cc", "#c6d6b8", "#987f69", "#e3ad40", "#fcd036",  // 56
    "#230f2b", "#f21d41", "#ebebbc", "#bce3c5", "#82b3ae",  // 57
    "#b9d3b0", "#81bda4", "#b28774", "#f88f79", "#f6aa93",  // 58
    "#3a111c", "#574951", "#83988e", "#bcdea5", "#e6f9bc",  // 59
    "#5e3929", "#cd8c52", "#b7d1a3", "#dee8be", "#fcf7d3",  // 60
    "#1c0113", "#6b0103", "#a30006", "#c21a01", "#f03c02",  // 61
    "#000000", "#9f111b", "#b11623", "#292c37", "#cccccc",  // 62
    "#382f32", "#ffeaf2", "#fcd9e5", "#fbc5d8", "#f1396d",  // 63
    "#e3dfba", "#c8d6bf", "#93ccc6", "#6cbdb5", "#1a1f1e",  // 64
    "#f6f6f6", "#e8e8e8", "#333333", "#990100", "#b90504",  // 65
    "#1b325f", "#9cc4e4", "#e9f2f9", "#3a89c9", "#f26c4f",  // 66
    "#a1dbb2", "#fee5ad", "#faca66", "#f7a541", "#f45d4c",  // 67
    "#c1b398", "#605951", "#fbeec2", "#61a6ab", "#accec0",  // 68
    "#5e9fa3", "#dcd1b4", "#fab87f", "#f87e7b", "#b05574",  // 69
    "#951f2b", "#f5f4d7", "#e0dfb1", "#a5a36c", "#535233",  // 70
    "#8dccad", "#988864", "#fea6a2", "#f9d6ac", "#ffe9af",  // 71
    "#2d2d29", "#215a6d", "#3ca2a2", "#92c7a3", "#dfece6",  // 72
    "#413d3d", "#040004", "#c8ff00", "#fa023c", "#4b000f",  // 73
    "#eff3cd", "#b2d5ba", "#61ada0", "#248f8d", "#605063",  // 74
    "#ffefd3", "#fffee4", "#d0ecea", "#9fd6d2", "#8b7a5e",  // 75
    "#cfffdd", "#b4dec1", "#5c5863", "#a85163", "#ff1f4c",  // 76
    "#9dc9ac", "#fffec7", "#f56218", "#ff9d2e", "#919167",  // 77
    "#4e395d", "#827085", "#8ebe94", "#ccfc8e", "#dc5b3e",  // 78
    "#a8a7a7", "#cc527a", "#e8175d", "#474747", "#363636",  // 79
    "#f8edd1", "#d88a8a", "#474843", "#9d9d93", "#c5cfc6",  // 80
    "#046d8b", "#309292", "#2fb8ac", "#93a42a", "#ecbe13",  // 81
    "#f38a8a", "#55443d", "#a0cab5", "#cde9ca", "#f1edd0",  // 82
    "#a70267", "#f10c49", "#fb6b41", "#f6d86b", "#339194",  // 83
    "#ff003c", "#ff8a00", "#fabe28", "#88c100", "#00c176",  // 84
    "#ffedbf", "#f7803c", "#f54828", "#2e0d23", "#f8e4c1",  // 85
    "#4e4d4a", "#353432", "#94ba65", "#2790b0", "#2b4e72",  // 86
    "#0ca5b0", "#4e3f30", "#fefeeb", "#f8f4e4", "#a5b3aa",  // 87
    "#4d3b3b", "#de6262", "#ffb88c", "#ffd0b3", "#f5e0d3",  // 88
    "#fffbb7", "#a6f6af", "#66b6ab", "#5b7c8d", "#4f2958",  // 89
    "#edf6ee", "#d1c089", "#b3204d", "#412e28", "#151101",  // 90
    "#9d7e79", "#ccac95", "#9a947c", "#748b83", "#5b756c",  // 91
    "#fcfef5", "#e9ffe1", "#cdcfb7", "#d6e6c3", "#fafbe3",  // 92
    "#9cddc8", "#bfd8ad", "#ddd9ab", "#f7af63", "#633d2e",  // 93
    "#30261c", "#403831", "#36544f", "#1f5f61", "#0b8185",  // 94
    "#aaff00", "#ffaa00", "#ff00aa", "#aa00ff", "#00aaff",  // 95
    "#d1313d", "#e5625c", "#f9bf76", "#8eb2c5", "#615375",  // 96
    "#ffe181", "#eee9e5", "#fad3b2", "#ffba7f", "#ff9c97",  // 97
    "#73c8a9", "#dee1b6", "#e1b866", "#bd5532", "#373b44",  // 98
    "#805841", "#dcf7f3", "#fffcdd", "#ffd8d8", "#f5a2a2",  // 99
}};
}  // namespace

// wrapIndex folds the index into 0 to kNumColors - 1 before the lookup. For example, 503 gives 503
// % 500 = 3, and -1 gives -1 % 500 = -1, which is then raised to 499, the last entry. The returned
// pointer is to a string literal with static storage, so it stays valid for the life of the
// program and callers need not copy it.
const char* CategoryPalette::colorName(int index) {
  // wrapIndex never returns a negative value, so the cast to size_t cannot turn a negative number
  // into a huge index.
  return kPalette[static_cast<size_t>(wrapIndex(index))];
}

// QColor parses the "#rrggbb" text of the wrapped entry on every call; no parsed colour is cached.
// Because the text has no alpha part, the colour is fully opaque. Callers that colour many items
// may prefer to keep the result.
QColor CategoryPalette::colorAt(int index) { return QColor(QLatin1String(colorName(index))); }

// Returns a fresh vector of kNumColors strings in table order, so element i equals colorName(i)
// for i from 0 to kNumColors - 1. Each call allocates the strings anew.
std::vector<std::string> CategoryPalette::colorNames() {
  return std::vector<std::string>(kPalette.begin(), kPalette.end());
}
