#pragma once

// The indicator chooser of the open ration, without any widget: which
// catalogue indicators the list offers, adding an observed indicator with its
// norm limits and limit formulas, and choosing the indicator that the current
// one is counted relative to.

#include <QtGlobal>

#include <functional>

class RationCompose;

class RationChooser {
public:
    explicit RationChooser(RationCompose &compose);

    // PkztListMode: 0 adding, 1 choosing the reference indicator.
    static constexpr quint8 Adding = 0;
    static constexpr quint8 Reference = 1;

    // The record filter of the list in the given mode (k is the current
    // indicator for the reference mode).
    bool accepts(quint8 mode, qint32 candidate);

    // Mode 0: adds the indicator c to the ration; false when it is already
    // there or not in the catalogue.
    bool AddObservedIndicator(qint32 animalCode, qint32 c);
    // Mode 1: c becomes the current indicator's reference (the dry matter,
    // the moisture or the indicator itself clear it).
    bool ChooseReference(qint32 c);

private:
    RationCompose &m_compose;
};
