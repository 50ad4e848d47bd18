# Draws bench/results/plot.png from the data the benchmark wrote.
set terminal pngcairo size 1200,500 font "DejaVu Sans,10"
set output "plot.png"
set multiplot layout 1,2
set title "Interval error (measured interval - set wait)"
set xlabel "error (ms)"
set ylabel "intervals"
set style fill solid 0.5
binwidth = 0.02
bin(x) = binwidth * floor(x / binwidth + 0.5)
set xrange [-0.6:0.6]
plot "errors_1ms.dat" using (bin($1)):(1.0) smooth freq with boxes title "1 ms", \
     "errors_10ms.dat" using (bin($1)):(1.0) smooth freq with boxes title "10 ms", \
     "errors_100ms.dat" using (bin($1)):(1.0) smooth freq with boxes title "100 ms", \
     "errors_1100ms.dat" using (bin($1)):(1.0) smooth freq with boxes title "1100 ms"
set title "Measured waits at 100 ± 50 ms (should be flat from 50 to 150)"
set xlabel "wait (ms, rounded)"
set xrange [45:155]
unset key
plot "waits_100pm50.dat" using ($1):(1.0) smooth freq with boxes
unset multiplot
