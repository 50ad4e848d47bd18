# Draws bench/results/plot.png from the data the benchmark wrote.
set terminal pngcairo size 1500,900 font "DejaVu Sans,10"
set output "plot.png"
set multiplot layout 2,3
set style fill solid 0.5
set ylabel "intervals"
set xlabel "error (ms): measured interval - set wait; left of 0 is early"
binwidth = 0.01
bin(x) = binwidth * floor(x / binwidth + 0.5)
set boxwidth binwidth
set arrow 1 from 0, graph 0 to 0, graph 1 nohead dt 2
do for [wait in "1 10 100 1100"] {
    set title sprintf("Signed interval error at %s ms", wait)
    set xrange [-0.3:0.7]
    plot sprintf("errors_ours_%sms.dat", wait) using (bin($1)):(1.0) smooth freq with boxes title "Pendravex", \
         sprintf("errors_faithful_%sms.dat", wait) using (bin($1)):(1.0) smooth freq with boxes title "faithful sender"
}
unset arrow 1
set title "Measured waits at 100 ± 50 ms (should be flat from 50 to 150)"
set xlabel "wait (ms, rounded)"
set xrange [45:155]
set boxwidth 1
set autoscale y
unset key
plot "waits_100pm50.dat" using ($1):(1.0) smooth freq with boxes
unset multiplot
