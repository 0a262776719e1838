// The extended-screens question, the main menu and the closing screen.
//
// The menu offers the items of menu_items whose condition holds, in table
// order, and always Q (quit) and "?" (draw the menu again). It is drawn
// once at the start and again only after "?", with every condition tested
// afresh; other choices bring back the prompt alone, with the letters of
// the last drawing.
#pragma once

#include <cstddef>

namespace vane {

struct MenuItem {
    char key;
    // The item's line: four "%s", filled in order with the sequences of
    // attributes 2, 11, 2 and 10 (green brackets, bright yellow key,
    // bright green word).
    const char* line_format;
    // Whether the item is offered; tested each time the menu is drawn.
    bool (*offered)();
    // The item's screen.
    void (*run)();
};

// The items in the order in which they are tested and shown.
extern const MenuItem menu_items[];
extern const std::size_t menu_item_count;

// The question, the menu loop on a yes, and the closing screen.
void information_screens();

// The menu loop over `items` until Q or the end of the session.
void run_main_menu(const MenuItem* items, std::size_t count);

// "Thank you for using <title>." between two pause prompts.
void closing_screen(const char* title);

// Writes an item's line: its line_format with the four colour sequences.
void print_menu_item(const MenuItem& item);

}  // namespace vane
