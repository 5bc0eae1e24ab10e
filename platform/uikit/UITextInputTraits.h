#pragma once

// How the keyboard treats what is typed into a text-input view. Kept by the view for whoever
// asks; the keyboard here neither corrects nor capitalises on its own.
enum UITextAutocorrectionType {
    UITextAutocorrectionTypeDefault = 0,
    UITextAutocorrectionTypeNo = 1,
    UITextAutocorrectionTypeYes = 2
};

enum UITextAutocapitalizationType {
    UITextAutocapitalizationTypeNone = 0,
    UITextAutocapitalizationTypeWords = 1,
    UITextAutocapitalizationTypeSentences = 2,
    UITextAutocapitalizationTypeAllCharacters = 3
};
