#pragma once

// Copies of the database's files: one file byte for byte, and the database's
// whole file set (a snapshot of the database file and its companion files)
// into a backup or archive folder.

#include <QString>

// Copies Source to Target, replacing Target. 0 copied; 1 Source and Target
// name the same file; 2 Source cannot be opened or read; 3 Target cannot be
// created; 4 Target could not be written completely (the disk is full). A
// failed copy leaves no partial Target behind.
int CopyOneFile(const QString &Source, const QString &Target);

// Removes what an interrupted or failed copy of the database left in a
// folder: its .part files and their journals.
void RemoveCopyLeftovers(const QString &Folder);

// Copies the database of SourceFolder into TargetFolder: a consistent
// snapshot of the database file, then every companion file (per-ration files,
// OTDim.OTD). A file of the target whose name differs only in letter case is
// replaced too. Returns 0 or the failing copy's code with the file's name;
// the files copied before a failure stay.
int CopyDatabaseFiles(const QString &SourceFolder, const QString &TargetFolder,
                      QString &FailedFile);

// The error shown when a copy of the file set fails.
QString CopyErrorText(int Code, const QString &FileName);

// Copies the database of DataFolder into Target (a folder path), creating it
// with its missing parents when CreateFolder is set; shows the outcome (the
// success names Target and ArchDayFolder). True when the copy is complete.
bool CopyDatabaseTo(const QString &Target, bool CreateFolder);
