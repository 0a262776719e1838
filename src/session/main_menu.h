// The extended-screens question, the main menu and the closing screen.
//
// The menu offers the items of menu_items whose condition holds, in table
// order, and always Q (quit) and "?" (draw the menu again). It is drawn
// once at the start and again only after "?", with every condition tested
// afresh; other choices bring back the prompt alone, with the letters of
// the last drawing.
#pragma once

#include <cstddef>
#include <string>

#include "door/ending.h"

namespace vane {

struct MenuItem {
    char key;
    // The item's line: four "%s", filled in order with the sequences of
    // attributes 2, 11, 2 and 10 (green brackets, bright yellow key,
    // bright green word).
    const char* line_format;
    // Whether the item is offered; tested each time the menu is drawn.
    bool (*offered)();
    // The item's screen; an ending it hands back ends the menu.
    Ending (*run)();
};

// The items in the order in which they are tested and shown.
extern const MenuItem menu_items[];
extern const std::size_t menu_item_count;

// The question, the menu loop on a yes, and the closing screen.
Ending information_screens();

// The menu loop over `items` until Q, the end of the session, or an item
// that ends the program.
Ending run_main_menu(const MenuItem* items, std::size_t count);

// "Thank you for using <title>." between two pause prompts.
void closing_screen(const char* title);

// Why the item of menu_items with `key` is not offered at this moment, in
// words for the sysop (the switch or the file that decides it); empty
// when it is offered. Tests the same conditions as the items' own.
std::string why_not_offered(char key);

// Writes an item's line: its line_format with the four colour sequences.
void print_menu_item(const MenuItem& item);

}  // namespace vane
