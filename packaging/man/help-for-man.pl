#!/usr/bin/perl
# help-for-man.pl PROGRAM ARGUMENT...
#
# Stands in for PROGRAM when help2man runs it: runs PROGRAM with the
# arguments and, for --help, hands help2man the text in the layout it turns
# into sections. What a program's --help holds, top to bottom:
#
#   Usage: PROGRAM ARGS          the first form of the command line
#          PROGRAM ARGS          further forms, indented, or "  or: PROGRAM ARGS"
#   (paragraphs)                 DESCRIPTION
#   Options:                     optional heading; the option list is OPTIONS
#     -x, --long ARG  text       the options, indented, each starting with "-",
#                     text       their text continued further indented
#   (paragraphs)                 DESCRIPTION again
#   Exit status: TEXT            EXIT STATUS: TEXT (or indented lines below)
#
# What this changes for help2man: further forms become "or:" lines (help2man
# takes only those into SYNOPSIS); the option list gets its "Options:"
# heading when it has none; left-aligned paragraphs after the option list go
# back to DESCRIPTION ("*Description*"); an "Exit status:" paragraph starts
# the EXIT STATUS section ("*Exit status*").
use strict;
use warnings;

my ($program, @arguments) = @ARGV;
die "usage: help-for-man.pl PROGRAM ARGUMENT...\n" unless defined $program;

if (!grep { $_ eq '--help' } @arguments)
{
    exec $program, @arguments or die "cannot run $program: $!\n";
}

open (my $out, '-|', $program, @arguments) or die "cannot run $program: $!\n";
my @lines = <$out>;
close $out or die "$program @arguments failed\n";
chomp @lines;

(my $name = $program) =~ s{.*/}{};
my @result;
my $i = 0;

# Usage lines.
if (@lines && $lines[0] =~ /^Usage:/)
{
    push @result, $lines[$i++];
    while ($i < @lines && $lines[$i] =~ /^\s+\Q$name\E(\s|$)/)
    {
        (my $form = $lines[$i++]) =~ s/^\s+//;
        push @result, "  or: $form";
    }
}

my $hasHeading = grep { /^Options:\s*$/ } @lines;
my $inOptions = 0;
my $optionsSeen = 0;

for (; $i < @lines; ++$i)
{
    my $line = $lines[$i];
    my $previousBlank = !@result || $result[-1] =~ /^\s*$/;

    if (!$optionsSeen && $line =~ /^ {1,10}-/)
    {
        push @result, '' unless $previousBlank;
        push @result, 'Options:' unless $hasHeading;
        $inOptions = $optionsSeen = 1;
    }
    elsif ($line =~ /^Options:\s*$/)
    {
        $inOptions = $optionsSeen = 1;
    }
    elsif ($line =~ /^Exit status:\s*(.*)$/)
    {
        push @result, '' unless $previousBlank;
        push @result, '*Exit status*';
        $inOptions = 0;
        next if $1 eq '';
        $line = ucfirst $1;
    }
    elsif ($inOptions && $line =~ /^\S/)
    {
        push @result, '' unless $previousBlank;
        push @result, '*Description*';
        $inOptions = 0;
    }

    push @result, $line;
}

print "$_\n" for @result;
